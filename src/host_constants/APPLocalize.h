/*
 * Declares APPLocalize from one X-macro list that is expanded twice: once into the members and
 * once into the `fields` table of name-and-text rows. Because both come from the same entries,
 * members and rows always share order, names and texts. The three writable entries sit in the
 * middle of the list, right after currentlyUnAvailable, so code that walks `fields` must not
 * assume they come first or last. The constructor's default arguments read those fields' listed
 * texts back from the table by name, and localizestring() hands out one instance built with the
 * defaults.
 */
#pragma once

#include "host_constants/NamedText.h"

#include <array>
#include <string>
#include <string_view>

// The fields of APPLocalize, in declaration order. As a rule a field holds "localize." followed by its own
// name; PureVeg, Offer, empty, the three country fields, delet (the key of `delete`) and deleteAddress do not.
// The three `field` entries are the writable ones.
#define ZORVANE_APP_LOCALIZE_FIELDS(constant, field) \
    constant(reorder, "localize.reorder") \
    constant(next, "localize.next") \
    constant(selectSource, "localize.selectSource") \
    constant(camera, "localize.camera") \
    constant(photoLibrary, "localize.photoLibrary") \
    constant(cannotMakeCallAtThisMoment, "localize.cannotMakeCallAtThisMoment") \
    constant(couldnotOpenEmailAttheMoment, "localize.couldnotOpenEmailAttheMoment") \
    constant(areYouSureWantToLogout, "localize.areYouSureWantToLogout") \
    constant(ShowRestaurantsWith, "localize.ShowRestaurantsWith") \
    constant(Cuisines, "localize.Cuisines") \
    constant(PureVeg, "Pure veg") \
    constant(Offer, "Offer") \
    constant(letsImpress, "localize.letsImpress") \
    constant(totalResturant, "localize.totalResturant") \
    constant(relevent, "localize.relevent") \
    constant(empty, "") \
    constant(currentlyAvailble, "localize.currentlyAvailble") \
    constant(currentlyUnAvailable, "localize.currentlyUnAvailable") \
    field(countryCode, "PK") \
    field(countryPickerTitle, "Country Picker") \
    field(countryNumber, "+92") \
    constant(Done, "localize.Done") \
    constant(Back, "localize.Back") \
    constant(History, "localize.History") \
    constant(registration, "localize.registration") \
    constant(noDevice, "localize.noDevice") \
    constant(loginSuccess, "localize.loginSuccess") \
    constant(manual, "localize.manual") \
    constant(OK, "localize.OK") \
    constant(delet, "localize.delete") \
    constant(Cancel, "localize.Cancel") \
    constant(no, "localize.no") \
    constant(yes, "localize.yes") \
    constant(NA, "localize.NA") \
    constant(flat, "localize.flat") \
    constant(offOrder, "localize.offOrder") \
    constant(Rating, "localize.Rating") \
    constant(noRating, "localize.noRating") \
    constant(mins, "localize.mins") \
    constant(edit, "localize.edit") \
    constant(myAccount, "localize.myAccount") \
    constant(menuDetails, "localize.menuDetails") \
    constant(manageAdress, "localize.manageAdress") \
    constant(favorites, "localize.favorites") \
    constant(payment, "localize.payment") \
    constant(myOrder, "localize.myOrder") \
    constant(promoDetails, "localize.promoDetails") \
    constant(changePassword, "localize.changePassword") \
    constant(changeLanguage, "localize.changeLanguage") \
    constant(logout, "localize.logout") \
    constant(appVersion, "localize.appVersion") \
    constant(filter, "localize.filter") \
    constant(locating, "localize.locating") \
    constant(filters, "localize.filters") \
    constant(English, "localize.English") \
    constant(Arabic, "localize.Arabic") \
    constant(Spanish, "localize.Spanish") \
    constant(Japanese, "localize.Japanese") \
    constant(newPassword, "localize.newPassword") \
    constant(confirmPassword, "localize.confirmPassword") \
    constant(oldPassword, "localize.oldPassword") \
    constant(change, "localize.change") \
    constant(passwordChanged, "localize.passwordChanged") \
    constant(promoCode, "localize.promoCode") \
    constant(expireOn, "localize.expireOn") \
    constant(promoApplied, "localize.promoApplied") \
    constant(noPromoTitle, "localize.noPromoTitle") \
    constant(noPromoContent, "localize.noPromoContent") \
    constant(apply, "localize.apply") \
    constant(applied, "localize.applied") \
    constant(orderEmptyHead, "localize.orderEmptyHead") \
    constant(orderEmptyContent, "localize.orderEmptyContent") \
    constant(currentOrders, "localize.currentOrders") \
    constant(pastOrders, "localize.pastOrders") \
    constant(anotherRestaurant, "localize.anotherRestaurant") \
    constant(anotherDishesSameRestaurant, "localize.anotherDishesSameRestaurant") \
    constant(orderCancel, "localize.orderCancel") \
    constant(delivered, "localize.delivered") \
    constant(order, "localize.order") \
    constant(wallet, "localize.wallet") \
    constant(delete_, "localize.delete") \
    constant(card, "localize.card") \
    constant(addCard, "localize.addCard") \
    constant(payOnDelivery, "localize.payOnDelivery") \
    constant(cash, "localize.cash") \
    constant(walletAmount, "localize.walletAmount") \
    constant(add, "localize.add") \
    constant(addAmount, "localize.addAmount") \
    constant(enterAmount, "localize.enterAmount") \
    constant(pay, "localize.pay") \
    constant(paymentOption, "localize.paymentOption") \
    constant(addNewCard, "localize.addNewCard") \
    constant(cardNumber, "localize.cardNumber") \
    constant(vaildThiru, "localize.vaildThiru") \
    constant(cvv, "localize.cvv") \
    constant(savedAddress, "localize.savedAddress") \
    constant(addNewAddress, "localize.addNewAddress") \
    constant(addAddressToProceed, "localize.addAddressToProceed") \
    constant(editAddressConfirmation, "localize.editAddressConfirmation") \
    constant(home, "localize.home") \
    constant(work, "localize.work") \
    constant(others, "localize.others") \
    constant(resturant, "localize.resturant") \
    constant(dishes, "localize.dishes") \
    constant(searchForResturant, "localize.searchForResturant") \
    constant(goodFoodIsAlwaysGettingCooked, "localize.goodFoodIsAlwaysGettingCooked") \
    constant(pleaseOrderDish, "localize.pleaseOrderDish") \
    constant(pleaseLoginAndOrder, "localize.pleaseLoginAndOrder") \
    constant(deliveryTime, "localize.deliveryTime") \
    constant(featuredProducts, "localize.featuredProducts") \
    constant(totalItem, "localize.totalItem") \
    constant(viewCart, "localize.viewCart") \
    constant(replaceCart, "localize.replaceCart") \
    constant(editAccount, "localize.editAccount") \
    constant(userName, "localize.userName") \
    constant(update, "localize.update") \
    constant(MobileNumber, "localize.MobileNumber") \
    constant(emailAddress, "localize.emailAddress") \
    constant(profileUpdated, "localize.profileUpdated") \
    constant(knockText, "localize.knockText") \
    constant(knockDescription, "localize.knockDescription") \
    constant(favEmptyHeading, "localize.favEmptyHeading") \
    constant(favEmptyContent, "localize.favEmptyContent") \
    constant(shopUnAvilable, "localize.shopUnAvilable") \
    constant(complained, "localize.complained") \
    constant(canceled, "localize.canceled") \
    constant(refund, "localize.refund") \
    constant(cancelOrder, "localize.cancelOrder") \
    constant(enterDesc, "localize.enterDesc") \
    constant(submit, "localize.submit") \
    constant(orderPlaced, "localize.orderPlaced") \
    constant(orderConfirmed, "localize.orderConfirmed") \
    constant(orderProcessed, "localize.orderProcessed") \
    constant(orderPickedUp, "localize.orderPickedUp") \
    constant(orderDelivered, "localize.orderDelivered") \
    constant(orderPlacedDescription, "localize.orderPlacedDescription") \
    constant(orderConfirmedDescription, "localize.orderConfirmedDescription") \
    constant(orderProcessedDescription, "localize.orderProcessedDescription") \
    constant(orderPickedUpDescription, "localize.orderPickedUpDescription") \
    constant(orderDeliveryDescription, "localize.orderDeliveryDescription") \
    constant(shopClosed, "localize.shopClosed") \
    constant(closed, "localize.closed") \
    constant(addFavMsg, "localize.addFavMsg") \
    constant(customNotes, "localize.customNotes") \
    constant(addItem, "localize.addItem") \
    constant(relatedTo, "localize.relatedTo") \
    constant(perItem, "localize.perItem") \
    constant(item, "localize.item") \
    constant(from, "localize.from") \
    constant(deleteAddress, "Are you sure want to delete this address?") \
    constant(OTP, "localize.OTP") \
    constant(details, "localize.details") \
    constant(help, "localize.help") \
    constant(cartTotalItem, "localize.cartTotalItem") \
    constant(deliveryFee, "localize.deliveryFee") \
    constant(deliveryCharge, "localize.deliveryCharge") \
    constant(seriveTax, "localize.seriveTax") \
    constant(discount, "localize.discount") \
    constant(walletDeduction, "localize.walletDeduction") \
    constant(reset, "localize.reset") \
    constant(applyFilter, "localize.applyFilter") \
    constant(noRestaurant, "localize.noRestaurant") \
    constant(noRestaurantContent, "localize.noRestaurantContent") \
    constant(dispute, "localize.dispute") \
    constant(chatUs, "localize.chatUs") \
    constant(helpDescription, "localize.helpDescription") \
    constant(enter, "localize.enter") \
    constant(setDeliveryLocation, "localize.setDeliveryLocation") \
    constant(address, "localize.address") \
    constant(saveAs, "localize.saveAs") \
    constant(saveAndProceed, "localize.saveAndProceed") \
    constant(houseNo, "localize.houseNo") \
    constant(landMark, "localize.landMark") \
    constant(itemDelayForResturant, "localize.itemDelayForResturant") \
    constant(itemDelayForPacking, "localize.itemDelayForPacking") \
    constant(itemUpdationLate, "localize.itemUpdationLate") \
    constant(other, "localize.other") \
    constant(someTest, "localize.someTest") \
    constant(sorryForCancel, "localize.sorryForCancel") \
    constant(productNotAvailable, "localize.productNotAvailable") \
    constant(skip, "localize.skip") \
    constant(signIn, "localize.signIn") \
    constant(signUp, "localize.signUp") \
    constant(fresh, "localize.fresh") \
    constant(discoverNewDish, "localize.discoverNewDish") \
    constant(holdFavRest, "localize.holdFavRest") \
    constant(search, "localize.search") \
    constant(viewMenus, "localize.viewMenus") \
    constant(restaurantsAroundYou, "localize.restaurantsAroundYou") \
    constant(bookMark, "localize.bookMark") \
    constant(addPlcaeWantToVisit, "localize.addPlcaeWantToVisit") \
    constant(futureBookMark, "localize.futureBookMark") \
    constant(mobileNumber, "localize.mobileNumber") \
    constant(password, "localize.password") \
    constant(dontHaveAccount, "localize.dontHaveAccount") \
    constant(forgetPassword, "localize.forgetPassword") \
    constant(copnnectWithSocial, "localize.copnnectWithSocial") \
    constant(alreadyHaveAccount, "localize.alreadyHaveAccount") \
    constant(signInHere, "localize.signInHere") \
    constant(name, "localize.name") \
    constant(terrible, "localize.terrible") \
    constant(bad, "localize.bad") \
    constant(good, "localize.good") \
    constant(okay, "localize.okay") \
    constant(superb, "localize.superb") \
    constant(feedback, "localize.feedback") \
    constant(howWasTheDelivery, "localize.howWasTheDelivery") \
    constant(giveSomeFeedbackinWords, "localize.giveSomeFeedbackinWords") \
    constant(addAddress, "localize.addAddress") \
    constant(changeAddress, "localize.changeAddress") \
    constant(selectAddress, "localize.selectAddress") \
    constant(continues, "localize.continues") \
    constant(account, "localize.account") \
    constant(loginPrSignUp, "localize.loginPrSignUp") \
    constant(login, "localize.login") \
    constant(confirm, "localize.confirm") \
    constant(manageAccount, "localize.manageAccount") \
    constant(writeSomething, "localize.writeSomething") \
    constant(register_, "localize.register") \
    constant(didNotGetOTP, "localize.didNotGetOTP") \
    constant(resentOTP, "localize.resentOTP") \
    constant(verficationCode, "localize.verficationCode") \
    constant(verficationSentText, "localize.verficationSentText") \
    constant(enterCorrectOTP, "localize.enterCorrectOTP") \
    constant(continueText, "localize.continueText") \
    constant(enterMobileNumber, "localize.enterMobileNumber") \
    constant(enterOtp, "localize.enterOtp")

namespace zorvane {

// The localisation keys of an ordering and delivery application's screens, carried for the host application.
// A plain value: 224 read-only texts and three writable country fields, which alone are copied and assigned.
struct APPLocalize {
    // Each `constant` entry becomes a read-only text member, and each `field` entry becomes a
    // writable member holding its listed text. delete and register are C++ keywords, so their
    // entries are spelled delete_, delet and register_, while their keys keep the plain word:
    // delete_ and delet both hold "localize.delete". Names are case-sensitive, so mobileNumber and
    // MobileNumber are two separate members, as are filter and filters. Renaming an entry renames
    // both the member and its row, and it breaks the constructor's defaults, which name
    // countryPickerTitle and countryNumber as strings.
    ZORVANE_APP_LOCALIZE_FIELDS(ZORVANE_TEXT_CONSTANT, ZORVANE_TEXT_FIELD)

    static constexpr auto fields =
        std::to_array<NamedText>({ZORVANE_APP_LOCALIZE_FIELDS(ZORVANE_TEXT_ROW, ZORVANE_FIELD_ROW)});

    // Leaves every writable field at its listed text, so a default instance has countryCode "PK",
    // countryPickerTitle "Country Picker" and countryNumber "+92". The explicit constructor below
    // reaches the same two later values through textOf lookups on `fields`, so APPLocalize("PK")
    // equals APPLocalize(). Being explicit, it never turns a std::string into an APPLocalize
    // silently. Nothing ties the three fields together: APPLocalize("AE") still carries "+92", so
    // a caller who changes the country must pass the number too.
    APPLocalize() = default;
    // Each argument is stored as given; a left-out argument keeps its field's declared value.
    explicit APPLocalize(std::string countryCode,
                         std::string countryPickerTitle = std::string(textOf(fields, "countryPickerTitle")),
                         std::string countryNumber = std::string(textOf(fields, "countryNumber")));

    // The shared instance, built with APPLocalize() on first read; read-only.
    static const APPLocalize& localizestring();

    // Defaulted comparison checks the non-static data members in declaration order and ignores the
    // static `fields` table. The read-only texts are the same in every instance, so the outcome
    // rests on the three country fields. For example, localizestring() == APPLocalize("PK") is
    // true, while comparing it with APPLocalize("PK", "Picker") gives false because
    // countryPickerTitle differs.
    friend bool operator==(const APPLocalize&, const APPLocalize&) = default;
};

} // namespace zorvane
