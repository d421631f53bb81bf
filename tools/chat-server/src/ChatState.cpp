/*
 * Keeps the chat server's tokens, customers, conversations, message rows and uploaded files in
 * memory behind one mutex, optionally mirrored to a ChatStore. Public methods take mutex_ and call
 * the *Locked helpers, which assume it is held. Every change follows one order: copy counters_
 * into next, build the new rows or removals, write them to the store inside a Transaction, commit,
 * and only then change the tables and assign counters_. Tokens are indexed by text and, by serial,
 * in two age maps: one for bound tokens and one for unbound. Customers have an index by folded
 * address, and each conversation's rows have an index by temp chat id.
 */
#include "ChatState.h"

#include "MemorySource.h"
#include "RandomToken.h"

#include "platform/foundation/UUID.h"

#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <set>

namespace zorvane::chatserver {

namespace {

// What marks the owner of an unbound token's uploads; not in lower case, so never a customer's key.
constexpr std::string_view unboundOwnerPrefix = "Token:";

// Folds ASCII letters byte by byte and leaves every other byte unchanged. customerKey falls back
// on it when ICU cannot normalise.
std::string lowerCase(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The extension of a client's file name, kept on the stored name only when it is plainly an extension
// (1 to 8 letters or digits) so that nothing of the client's name can shape a path or a header.
std::string safeExtension(std::string_view originalName) {
    // rfind takes the last dot, so report.final.PDF keeps .pdf and archive.tar.gz keeps only .gz.
    const auto dot = originalName.rfind('.');
    if (dot == std::string_view::npos) return {};
    const auto ext = originalName.substr(dot + 1);
    // A name ending in a dot, or an extension of nine characters or more, gets no extension at all
    // rather than a shortened one.
    if (ext.empty() || ext.size() > 8) return {};
    for (char c : ext) {
        if (!std::isalnum(static_cast<unsigned char>(c))) return {};
    }
    return "." + lowerCase(ext);
}

} // namespace

// The channel list is copied from the seed so that addChannel can grow it without touching seed_.
// A null clock is replaced by the system clock, so clock_ can always be called.
ChatState::ChatState(ChatSeed seed, Clock clock, const ServerConfig& limits)
    : seed_(std::move(seed)), clock_(std::move(clock)), limits_(limits), channels_(seed_.channels) {
    if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
}

ChatState::~ChatState() = default;

// One operation's writes, begun here. The operation writes to the store what it is about to change, commits,
// and changes its tables only once the commit succeeded; so a write the store cannot keep leaves nothing
// to undo, and the operation answers with the error: nothing is acknowledged that is not on disk. An
// operation that returns without committing leaves nothing written either.
class ChatState::Transaction {
  public:
    // A store transaction is begun only when a store is open. Without a store, every Transaction
    // does nothing and its commit succeeds.
    Transaction(ChatState& state, std::string_view what) : state_(state), what_(what) {
        if (state_.store_) state_.store_->begin();
    }
    // A Transaction that is never committed rolls back when destroyed. So an early return between
    // begin and commit discards whatever was written to the store.
    ~Transaction() {
        if (!finished_ && state_.store_) state_.store_->rollback();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    Result<void> commit() {
        // finished_ is set before the store commit, so a commit that fails is not followed by a
        // rollback from the destructor as well.
        finished_ = true;
        if (!state_.store_) return Result<void>::success();
        return state_.store_->commit(what_);
    }

  private:
    ChatState& state_;
    // Only a view is kept. Every caller passes a string literal, directly or through
    // addRowsLocked's what.
    std::string_view what_;
    bool finished_ = false;
};

// Opening and loading happen before the lock is taken, so a failure there returns with the
// in-memory state and store_ unchanged.
Result<void> ChatState::openStore(const std::filesystem::path& folder) {
    auto opened = ChatStore::open(folder);
    if (!opened) return opened.error();
    auto contents = (*opened)->load();
    if (!contents) return contents.error();
    std::lock_guard lock(mutex_);
    store_ = std::move(*opened);
    adoptLocked(std::move(*contents));
    // A customer kept without their conversation (a server killed between the two writes, before each
    // change was one transaction) gets an empty one back, so that every lookup of them finds it.
    auto next = counters_;
    std::vector<Conversation> missing;
    for (const auto& [id, customer] : customers_) {
        if (conversations_.find(customer.conversationUid) != conversations_.end()) continue;
        missing.push_back(Conversation{.id = next.nextConversationId++, .uid = customer.conversationUid, .customerId = customer.id});
    }
    if (missing.empty()) return Result<void>::success();
    Transaction repair(*this, "the conversations of kept customers");
    for (const auto& conversation : missing) store_->addConversation(conversation);
    store_->saveCounters(next);
    // If the repair cannot be saved, the loaded contents stay adopted and the error is returned,
    // but conversations_ gains none of the repaired rows.
    if (auto saved = repair.commit(); !saved) return saved;
    for (auto& conversation : missing) conversations_.emplace(conversation.uid, std::move(conversation));
    counters_ = next;
    return Result<void>::success();
}

// Replaces every table with the loaded contents and rebuilds everything derived from them: the
// token age maps, the address index, the file usage totals and the temp-chat-id index.
void ChatState::adoptLocked(ChatStore::Contents contents) {
    tokens_.clear();
    unboundTokens_.clear();
    boundTokens_.clear();
    customers_.clear();
    customerByEmail_.clear();
    conversations_.clear();
    rowByTempChatId_.clear();
    files_.clear();
    heldBytes_.clear();
    fileUsageByOwner_.clear();
    unboundFileUsage_ = {};
    storedFileBytes_ = 0;
    // An unbound token goes into the unbound age map and a bound one into the bound map, keyed by
    // its stored serial.
    for (auto& [text, token] : contents.tokens) {
        // Bound under the key of the server that stored it; the key folds further now.
        if (token.customer) token.customer = customerKey(*token.customer);
        (token.customer ? boundTokens_ : unboundTokens_).emplace(token.serial, text);
    }
    tokens_ = std::move(contents.tokens);
    // In id order: of customers kept under addresses that now fold alike, the oldest answers the address.
    for (auto& customer : contents.customers) {
        // emplace keeps the first entry for a key. With customers in id order, ids 3 and 9 folding
        // to the same key leave the key pointing at 3.
        customerByEmail_.emplace(customerKey(customer.email), customer.id);
        customers_.emplace(customer.id, std::move(customer));
    }
    for (auto& conversation : contents.conversations) conversations_.emplace(conversation.uid, std::move(conversation));
    for (auto& file : contents.files) {
        // A customer's key, folded as tokens are now; an unbound token's owner stays as it is, as its
        // prefix is what marks it unbound.
        if (!file.owner.starts_with(unboundOwnerPrefix)) file.owner = customerKey(file.owner);
        // Counted before the move below, while the file's length and owner are still readable.
        countFileLocked(file);
        files_.emplace(file.stored.storedName, std::move(file));
    }
    counters_ = contents.counters;
    // File URLs are rebuilt from publicBaseUrl_ as it is now, and setPublicBaseUrl rebuilds them
    // again when the server is given its address.
    for (auto& [uid, conversation] : conversations_) {
        for (std::size_t i = 0; i < conversation.messages.size(); ++i) {
            auto& row = conversation.messages[i];
            if (row.files) setFileUrlsLocked(*row.files);
            indexRowLocked(conversation, i);
        }
    }
}

OrganizationData ChatState::organisation() const { return seed_.organisation; }

std::vector<TopicDataModelClass> ChatState::topics() const { return seed_.topics; }

// Inside the hours the message is empty, so only the outside-hours verdict carries text.
BusinessHourModel ChatState::businessHourVerdict(int dayIndex, int minuteOfDay) const {
    if (seed_.hours.isOpen(dayIndex, minuteOfDay)) return BusinessHourModel{.message = "", .isOnline = true};
    return BusinessHourModel{.message = seed_.outsideHoursMessage, .isOnline = false};
}

// Empty ids and ids already present are ignored, so the list holds each channel once.
void ChatState::addChannel(std::string channelId) {
    std::lock_guard lock(mutex_);
    if (!channelId.empty() && std::find(channels_.begin(), channels_.end(), channelId) == channels_.end()) {
        channels_.push_back(std::move(channelId));
    }
}

// Issues a fresh random token for a known channel. If the address is given, the token is bound to
// it at once under its folded key. Room is made first, by dropping expired tokens and, if the
// table is still full, the oldest live ones.
Result<std::string> ChatState::issueToken(std::string_view channelId, std::string_view email) {
    const auto refused = [](std::string why) { return Result<std::string>::failure(ErrorKind::other, std::move(why)); };
    if (channelId.empty() || email.size() > limits_.maxIdLength) return refused("no such channel, or too long an address");
    auto token = RandomToken::hex(32);
    // The random text is drawn before the lock is taken, and a missing random source refuses
    // before any state is read.
    if (!token) return refused("no random source");
    std::lock_guard lock(mutex_);
    if (std::find(channels_.begin(), channels_.end(), channelId) == channels_.end()) return refused("no such channel");
    const auto now = clock_();
    Removal removal;
    // Expired tokens are scanned only once nextPrune_ has passed or the table is full, so most
    // issues skip the scan entirely.
    const bool pruning = now >= nextPrune_ || tokens_.size() >= limits_.maxTokens;
    if (pruning) collectExpiredLocked(now, removal);
    // Still full of live tokens: the oldest unbound ones go first, as no widget is using them yet.
    std::set<std::string, std::less<>> leaving(removal.tokens.begin(), removal.tokens.end());
    for (const auto* byAge : {&unboundTokens_, &boundTokens_}) {
        // Walks the unbound tokens oldest first, then the bound ones, until fewer than maxTokens
        // remain. With maxTokens 3 and three live unbound tokens, the oldest one goes and the new
        // token brings the count back to 3.
        for (auto it = byAge->begin(); it != byAge->end() && tokens_.size() - leaving.size() >= limits_.maxTokens; ++it) {
            if (leaving.insert(it->second).second) removal.tokens.push_back(it->second);
        }
    }
    auto next = counters_;
    // The serial comes from next, so a failed commit consumes none.
    Token issued{.channel = std::string(channelId), .issuedAt = now, .serial = next.nextSerial++};
    if (!email.empty()) issued.customer = customerKey(email);
    Transaction transaction(*this, "a token");
    if (store_) {
        writeRemovalLocked(removal);
        store_->saveCounters(next);
        store_->saveToken(*token, issued);
    }
    if (auto saved = transaction.commit(); !saved) return saved.error();
    // nextPrune_ moves on only when expired tokens were actually scanned; a removal made just for
    // room leaves it as it was.
    applyRemovalLocked(removal, pruning ? std::optional(now) : std::nullopt);
    (issued.customer ? boundTokens_ : unboundTokens_).emplace(issued.serial, *token);
    tokens_.emplace(*token, std::move(issued));
    counters_ = next;
    return std::move(*token);
}

// A token lives for tokenLifetime from issuedAt, and at exactly tokenLifetime it is already dead.
// Empty or over-long texts are refused before the lookup.
const ChatState::Token* ChatState::liveTokenLocked(std::string_view token) const {
    if (token.empty() || token.size() > limits_.maxIdLength) return nullptr;
    const auto it = tokens_.find(token);
    if (it == tokens_.end() || clock_() - it->second.issuedAt >= limits_.tokenLifetime) return nullptr;
    return &it->second;
}

// Moves the token from the unbound age map to the bound one under the same serial. The caller has
// already saved the binding.
void ChatState::bindLocked(std::string_view tokenText, Token& token, std::string customer) {
    unboundTokens_.erase(token.serial);
    boundTokens_.emplace(token.serial, std::string(tokenText));
    token.customer = std::move(customer);
}

bool ChatState::acceptsToken(std::string_view token) const {
    std::lock_guard lock(mutex_);
    return liveTokenLocked(token) != nullptr;
}

std::optional<std::string> ChatState::channelOfToken(std::string_view token) const {
    std::lock_guard lock(mutex_);
    const auto* found = liveTokenLocked(token);
    if (!found) return std::nullopt;
    return found->channel;
}

ChatState::Grant ChatState::claim(std::string_view token, std::string_view email) {
    std::lock_guard lock(mutex_);
    // liveTokenLocked is shared with the const readers; the token it returns lives in the
    // non-const tokens_, so it may be changed here.
    auto* found = const_cast<Token*>(liveTokenLocked(token));
    if (!found) return Grant::unknownToken;
    auto key = customerKey(email);
    // The first claim of an unbound token binds it to this address. Every later claim must fold to
    // the same key.
    if (!found->customer) {
        // An address that folds to nothing, or to more than maxIdLength bytes, cannot bind a
        // token.
        if (key.empty() || key.size() > limits_.maxIdLength) return Grant::forbidden;
        Transaction transaction(*this, "a token's customer");
        if (store_) {
            auto bound = *found;
            bound.customer = key;
            store_->saveToken(token, bound);
        }
        // A failed save answers unsaved and leaves the token unbound in memory, so a later claim
        // can try again.
        if (!transaction.commit()) return Grant::unsaved;
        bindLocked(token, *found, std::move(key));
        return Grant::granted;
    }
    return *found->customer == key ? Grant::granted : Grant::forbidden;
}

// Unlike claim, reach never binds: an unbound token answers unbound whatever address is given.
ChatState::Grant ChatState::reach(std::string_view token, std::string_view email) const {
    std::lock_guard lock(mutex_);
    const auto* found = liveTokenLocked(token);
    if (!found) return Grant::unknownToken;
    if (!found->customer) return Grant::unbound;
    return *found->customer == customerKey(email) ? Grant::granted : Grant::forbidden;
}

std::string ChatState::customerKey(std::string_view email) {
    // Composed first, so that a letter and its accent typed apart fold like the letter typed whole; and
    // again after folding, which can leave a sequence uncomposed.
    UErrorCode status = U_ZERO_ERROR;
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    // Without the NFC instance the key is only ASCII lower case, so letters outside ASCII keep
    // their case.
    if (U_FAILURE(status)) return lowerCase(email);
    auto text = nfc->normalize(icu::UnicodeString::fromUTF8(icu::StringPiece(email.data(), int32_t(email.size()))), status);
    text.foldCase(U_FOLD_CASE_DEFAULT);
    text = nfc->normalize(text, status);
    // status carries over both normalisations, so a failure in either one falls back to lowerCase.
    if (U_FAILURE(status)) return lowerCase(email);
    std::string key;
    // toUTF8String appends to key and returns a reference to it, which is copied into the result.
    return text.toUTF8String(key);
}

std::optional<std::string> ChatState::customerOfToken(std::string_view token) const {
    std::lock_guard lock(mutex_);
    const auto* found = liveTokenLocked(token);
    if (!found) return std::nullopt;
    return found->customer;
}

// A customer whose conversation is missing gives no reference. This is the case openStore repairs
// for kept customers.
std::optional<ConversationRef> ChatState::refLocked(const Customer& customer) const {
    const auto conversation = conversations_.find(customer.conversationUid);
    if (conversation == conversations_.end()) return std::nullopt;
    return ConversationRef{.customerId = customer.id,
                           .email = customer.email,
                           .customerName = customer.name,
                           .conversationId = conversation->second.id,
                           .conversationUid = conversation->second.uid,
                           .resolved = conversation->second.resolved};
}

// Finds or creates the customer for an address. A known customer gains a name only if they had
// none. A new customer gets a conversation of their own, under the preferred uid if it parses as a
// UUID and is not already taken.
Result<ConversationRef> ChatState::openCustomer(std::string_view email, std::string_view preferredConversationUid,
                                                std::string_view customerName) {
    const auto refused = [](std::string why) { return Result<ConversationRef>::failure(ErrorKind::other, std::move(why)); };
    const auto found = [&](const Customer& customer) {
        auto ref = refLocked(customer);
        return ref ? Result<ConversationRef>(std::move(*ref)) : refused("the customer has no conversation");
    };
    if (email.empty() || email.size() > limits_.maxIdLength) return refused("no address, or too long a one");
    std::lock_guard lock(mutex_);
    const std::string key = customerKey(email);
    if (const auto known = customerByEmail_.find(key); known != customerByEmail_.end()) {
        auto& customer = customers_.at(known->second);
        if (customer.name.empty() && !customerName.empty()) {
            Transaction transaction(*this, "a customer's name");
            auto named = customer;
            // The name is cut to maxIdLength bytes, the same cap used for a new customer.
            named.name = customerName.substr(0, limits_.maxIdLength);
            if (store_) store_->saveCustomerName(named);
            if (auto saved = transaction.commit(); !saved) return saved.error();
            customer.name = std::move(named.name);
        }
        return found(customer);
    }
    const auto now = clock_();
    Transaction transaction(*this, "a customer");
    Removal removal;
    // Customers are pruned only when the table is full; otherwise no scan is made.
    const bool pruning = customers_.size() >= limits_.maxCustomers;
    if (pruning) {
        collectExpiredLocked(now, removal);
        // Still full: the oldest customer who never wrote makes room; one who did is never forgotten.
        std::set<std::int64_t> leaving(removal.customers.begin(), removal.customers.end());
        // Stops as soon as fewer than maxCustomers would remain. Customers whose conversation has
        // any row are never chosen.
        for (auto it = customers_.begin(); customers_.size() - leaving.size() >= limits_.maxCustomers && it != customers_.end(); ++it) {
            if (!hasWrittenLocked(it->second) && leaving.insert(it->first).second) removal.customers.push_back(it->first);
        }
        // If every remaining customer has written, the table stays full.
        if (customers_.size() - leaving.size() >= limits_.maxCustomers) {
            // What was found to give way goes all the same; the newcomer is refused.
            if (store_) writeRemovalLocked(removal);
            // The removal is applied only if its store writes commit. The refusal is returned
            // either way.
            if (transaction.commit()) applyRemovalLocked(removal, now);
            return refused("the customer table is full");
        }
    }
    std::string uid(preferredConversationUid);
    // A uid that does not parse, or is already in use, is replaced by a random one, so no two
    // customers share a conversation.
    if (!UUID::fromString(uid) || conversations_.find(uid) != conversations_.end()) {
        uid = UUID::random().uuidString();
    }
    auto next = counters_;
    // Both ids come from next, so a failed commit leaves counters_ unchanged.
    Customer customer{.id = next.nextCustomerId++, .email = std::string(email),
                      .name = std::string(customerName.substr(0, limits_.maxIdLength)), .conversationUid = uid,
                      .createdAt = now};
    Conversation conversation{.id = next.nextConversationId++, .uid = uid, .customerId = customer.id};
    if (store_) {
        writeRemovalLocked(removal);
        store_->addCustomer(customer, conversation);
        store_->saveCounters(next);
    }
    if (auto saved = transaction.commit(); !saved) return saved.error();
    // Removal happens first, as in issueToken; nextPrune_ moves on only if the table was full and
    // expired entries were scanned.
    applyRemovalLocked(removal, pruning ? std::optional(now) : std::nullopt);
    conversations_.emplace(uid, std::move(conversation));
    // The index is keyed by the folded address, while the customer keeps the address as it was
    // typed.
    customerByEmail_.emplace(key, customer.id);
    const auto& added = customers_.emplace(customer.id, std::move(customer)).first->second;
    counters_ = next;
    return found(added);
}

// Any row counts as written, including the agent's and system rows.
bool ChatState::hasWrittenLocked(const Customer& customer) const {
    const auto it = conversations_.find(customer.conversationUid);
    return it != conversations_.end() && !it->second.messages.empty();
}

// Only collects what has expired and changes nothing, so the caller can write the removal to the
// store before applying it.
void ChatState::collectExpiredLocked(TimePoint now, Removal& removal) const {
    // Tokens expire in the order they were issued, so each age index is read from its front.
    for (const auto* byAge : {&unboundTokens_, &boundTokens_}) {
        for (const auto& [serial, text] : *byAge) {
            // Serials rise with issue time and tokens keep their serial when bound, so the first
            // live token ends the scan of each age map.
            if (now - tokens_.find(text)->second.issuedAt < limits_.tokenLifetime) break;
            removal.tokens.push_back(text);
        }
    }
    // A customer made by a history request who never wrote is kept no longer than a token lives.
    for (const auto& [id, customer] : customers_) {
        if (!hasWrittenLocked(customer) && now - customer.createdAt >= limits_.tokenLifetime) removal.customers.push_back(id);
    }
}

// Uses customers_.at, so every id in the removal must still be present. It runs before
// applyRemovalLocked erases them.
void ChatState::writeRemovalLocked(const Removal& removal) {
    for (const auto& token : removal.tokens) store_->dropToken(token);
    for (const auto id : removal.customers) store_->dropCustomer(customers_.at(id));
}

void ChatState::applyRemovalLocked(const Removal& removal, std::optional<TimePoint> prunedAt) {
    // A removal that pruned what expired puts the next pruning off.
    if (prunedAt) {
        // The next scan falls at most one minute later. A 30-second token lifetime puts it 30
        // seconds after now; a one-hour lifetime puts it one minute after.
        nextPrune_ = *prunedAt + std::min<std::chrono::system_clock::duration>(limits_.tokenLifetime, std::chrono::minutes(1));
    }
    for (const auto& text : removal.tokens) {
        const auto it = tokens_.find(text);
        // Texts already gone are skipped, so a removal that lists a token twice is applied without
        // error.
        if (it == tokens_.end()) continue;
        (it->second.customer ? boundTokens_ : unboundTokens_).erase(it->second.serial);
        tokens_.erase(it);
    }
    for (const auto id : removal.customers) {
        const auto it = customers_.find(id);
        if (it == customers_.end()) continue;
        // A customer's conversation and its temp-chat-id index go with the customer.
        conversations_.erase(it->second.conversationUid);
        rowByTempChatId_.erase(it->second.conversationUid);
        // Another customer kept under an address that folds alike may be the one the address answers.
        if (const auto key = customerByEmail_.find(customerKey(it->second.email));
            key != customerByEmail_.end() && key->second == it->first) {
            customerByEmail_.erase(key);
        }
        customers_.erase(it);
    }
}

// Drops whatever has expired. If the commit fails, nothing changes in memory and nextPrune_ stays
// where it was.
void ChatState::prune() {
    std::lock_guard lock(mutex_);
    const auto now = clock_();
    Removal removal;
    collectExpiredLocked(now, removal);
    Transaction transaction(*this, "what expired");
    if (store_) writeRemovalLocked(removal);
    if (transaction.commit()) applyRemovalLocked(removal, now);
}

ChatState::Sizes ChatState::sizes() const {
    std::lock_guard lock(mutex_);
    return Sizes{.tokens = tokens_.size(),
                 .customers = customers_.size(),
                 .conversations = conversations_.size(),
                 .files = files_.size(),
                 .fileBytes = storedFileBytes_};
}

std::optional<ConversationRef> ChatState::findByCustomerId(std::int64_t customerId) const {
    std::lock_guard lock(mutex_);
    const auto it = customers_.find(customerId);
    if (it == customers_.end()) return std::nullopt;
    return refLocked(it->second);
}

std::optional<ConversationRef> ChatState::findByEmail(std::string_view email) const {
    std::lock_guard lock(mutex_);
    const auto it = customerByEmail_.find(customerKey(email));
    if (it == customerByEmail_.end()) return std::nullopt;
    const auto customer = customers_.find(it->second);
    if (customer == customers_.end()) return std::nullopt;
    return refLocked(customer->second);
}

std::optional<ConversationRef> ChatState::findByConversationUid(std::string_view conversationUid) const {
    std::lock_guard lock(mutex_);
    const auto it = conversations_.find(conversationUid);
    if (it == conversations_.end()) return std::nullopt;
    const auto customer = customers_.find(it->second.customerId);
    if (customer == customers_.end()) return std::nullopt;
    return refLocked(customer->second);
}

std::string ChatState::nowText() const {
    return timeText(clock_());
}

// Drops the sub-second part and formats in UTC as date, T, then time, with no zone suffix.
std::string ChatState::timeText(std::chrono::system_clock::time_point time) {
    const std::time_t t =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm utc{};
    gmtime_r(&t, &utc);
    // 32 bytes is more than the fixed 19-character format plus its terminator needs.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    return text;
}

// The fields every row of a conversation carries, whichever side wrote it.
std::optional<ConversationsByUUID> ChatState::baseRowLocked(const Conversation& conversation, IdCounters& next) const {
    // A conversation without its customer gives no row, and every caller turns that into an error.
    const auto found = customers_.find(conversation.customerId);
    if (found == customers_.end()) return std::nullopt;
    const auto& customer = found->second;
    ConversationsByUUID row;
    // The message id comes from the caller's copy of the counters, so an id is used up only when
    // the caller commits.
    row.id = next.nextMessageId++;
    row.customerId = customer.id;
    row.customerEmail = customer.email;
    row.customerName = customer.name;
    row.conversationId = conversation.id;
    row.conversationUid = conversation.uid;
    row.groupId = seed_.groupId;
    row.groupName = seed_.groupName;
    row.timestamp = nowText();
    row.isSeen = false;
    row.isUpdateStatus = true;
    row.isNotNewChat = false;
    row.isPrivate = false;
    row.isResolved = conversation.resolved;
    return row;
}

// Sets the URL of each file the server holds, and fills in its type and original name where the
// client left them unset. Files not in files_ pass through with only what the client gave.
std::vector<FileDataModel> ChatState::withUrlsLocked(std::vector<FileDataModel> files) const {
    setFileUrlsLocked(files);
    for (auto& file : files) {
        const auto stored = file.documentName ? files_.find(*file.documentName) : files_.end();
        if (stored == files_.end()) continue;
        if (!file.type) file.type = stored->second.stored.contentType;
        if (!file.documentOriginalName) file.documentOriginalName = stored->second.stored.originalName;
        // Only files found in files_ are marked as not local.
        file.isLocalFile = false;
    }
    return files;
}

// Only known files get a URL, built from the current publicBaseUrl_ as files/ followed by the
// stored name.
void ChatState::setFileUrlsLocked(std::vector<FileDataModel>& files) const {
    for (auto& file : files) {
        if (file.documentName && files_.find(*file.documentName) != files_.end()) {
            file.url = publicBaseUrl_ + "files/" + *file.documentName;
        }
    }
}

// Writes a whole batch of rows in one transaction. A status is saved only where it changes, as
// when a customer's message reopens a resolved conversation.
Result<void> ChatState::addRowsLocked(const std::vector<NewRow>& rows, const IdCounters& next, std::string_view what) {
    Transaction transaction(*this, what);
    if (store_) {
        for (const auto& [conversation, row, resolved] : rows) {
            if (resolved != conversation->resolved) store_->saveConversationStatus(conversation->uid, resolved);
            store_->addMessage(row);
        }
        store_->saveCounters(next);
    }
    if (auto saved = transaction.commit(); !saved) return saved;
    // In memory the status is set first, then the row is pushed, then it is indexed by its new
    // position, which is size minus one.
    for (const auto& [conversation, row, resolved] : rows) {
        conversation->resolved = resolved;
        conversation->messages.push_back(row);
        indexRowLocked(*conversation, conversation->messages.size() - 1);
    }
    counters_ = next;
    return Result<void>::success();
}

void ChatState::indexRowLocked(const Conversation& conversation, std::size_t position) {
    const auto& tempChatId = conversation.messages[position].tempChatId;
    // Rows with no temp chat id, or an empty one, are not indexed.
    if (!tempChatId || tempChatId->empty()) return;
    // The first row sent under an id answers for it, as it did when the conversation was read through.
    rowByTempChatId_[conversation.uid].emplace(*tempChatId, position);
}

std::optional<ConversationsByUUID> ChatState::customerRowLocked(const Conversation& conversation,
                                                                const CustomerMessage& message, IdCounters& next) const {
    auto row = baseRowLocked(conversation, next);
    if (!row) return std::nullopt;
    // A customer's message reopens the conversation.
    row->isResolved = false;
    row->content = message.content;
    row->type = message.type;
    row->conversationType = message.type == "file" ? "multimedia" : "text";
    row->isFromWidget = true;
    row->sender = row->customerName;
    row->receiver = seed_.agentName;
    row->toUserId = seed_.agentId;
    row->tempChatId = message.tempChatId;
    row->caption = message.caption;
    row->voiceDuration = message.voiceDuration;
    row->topicId = message.topicId;
    row->isWelcomeMessage = message.type == "welcomeMessage";
    if (!message.files.empty()) row->files = withUrlsLocked(message.files);
    return row;
}

// A single message goes through the batch path. A missing conversation becomes an error here
// rather than an empty slot.
Result<ConversationsByUUID> ChatState::addCustomerMessage(const CustomerMessage& message) {
    auto added = addCustomerMessages({message});
    if (!added) return added.error();
    if (!added->front()) return Result<ConversationsByUUID>::failure(ErrorKind::other, "no such conversation, or it has no customer");
    return std::move(*added->front());
}

// Messages for unknown conversations, or for conversations without a customer, get nullopt in
// their slot. The rest are saved together, so a failed commit stores none of them.
Result<std::vector<std::optional<ConversationsByUUID>>> ChatState::addCustomerMessages(
    const std::vector<CustomerMessage>& messages) {
    std::lock_guard lock(mutex_);
    auto next = counters_;
    std::vector<NewRow> rows;
    std::vector<std::optional<std::size_t>> rowOf;
    for (const auto& message : messages) {
        const auto it = conversations_.find(message.conversationUid);
        auto row = it == conversations_.end() ? std::nullopt : customerRowLocked(it->second, message, next);
        // rowOf maps each input to its index in rows, so the answers come back in input order.
        rowOf.push_back(row ? std::optional(rows.size()) : std::nullopt);
        if (row) rows.push_back(NewRow{.conversation = &it->second, .row = std::move(*row), .resolved = false});
    }
    // An empty batch still commits a transaction, which with a store writes only the unchanged
    // counters.
    if (auto saved = addRowsLocked(rows, next, rows.size() > 1 ? "messages" : "a message"); !saved) return saved.error();
    std::vector<std::optional<ConversationsByUUID>> added;
    for (const auto& index : rowOf) added.push_back(index ? std::optional(rows[*index].row) : std::nullopt);
    return added;
}

Result<ConversationsByUUID> ChatState::addAgentMessage(const AgentMessage& message) {
    std::lock_guard lock(mutex_);
    const auto it = conversations_.find(message.conversationUid);
    if (it == conversations_.end()) {
        return Result<ConversationsByUUID>::failure(ErrorKind::other, "no such conversation");
    }
    auto& conversation = it->second;
    auto next = counters_;
    auto base = baseRowLocked(conversation, next);
    if (!base) return Result<ConversationsByUUID>::failure(ErrorKind::other, "the conversation has no customer");
    auto& row = *base;
    row.content = message.content;
    row.type = message.type;
    row.conversationType = message.type == "file" ? "multimedia" : "text";
    row.isFromWidget = false;
    row.sender = message.sender.value_or(seed_.agentName);
    row.receiver = row.customerName;
    row.agentId = seed_.agentId;
    row.fromUserId = seed_.agentId;
    row.isAgentReplied = true;
    row.caption = message.caption;
    row.voiceDuration = message.voiceDuration;
    if (!message.files.empty()) row.files = withUrlsLocked(message.files);
    // The row gets id 0 and counters_ is never assigned, so the message id drawn in baseRowLocked
    // goes to the next stored row.
    if (message.withoutId) {
        // Pushed to the widget only, as a server that stores it elsewhere would: nothing is kept here.
        row.id = 0;
        return row;
    }
    // The conversation's own status is passed, so an agent message neither resolves nor reopens
    // it.
    if (auto saved = addRowsLocked({{&conversation, row, conversation.resolved}}, next, "a message"); !saved) return saved.error();
    return row;
}

// Marks as seen every unseen row written by the other side: readByCustomer true marks the
// organisation's rows, false marks the customer's. A missing conversation answers an empty list,
// not an error.
Result<std::vector<ConversationsByUUID>> ChatState::markRead(std::string_view conversationUid, bool readByCustomer) {
    std::lock_guard lock(mutex_);
    std::vector<ConversationsByUUID> changed;
    const auto it = conversations_.find(conversationUid);
    if (it == conversations_.end()) return changed;
    auto& messages = it->second.messages;
    std::vector<std::size_t> seen;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        // The customer reads what the organisation wrote, the agent what the customer wrote.
        const auto& row = messages[i];
        // A row without isFromWidget counts as written by the organisation.
        const bool fromCustomer = row.isFromWidget.value_or(false);
        if (fromCustomer == readByCustomer || row.isSeen.value_or(false)) continue;
        seen.push_back(i);
        changed.push_back(row);
        changed.back().isSeen = true;
    }
    Transaction transaction(*this, "read receipts");
    if (store_) {
        for (const auto& row : changed) store_->saveMessage(row);
    }
    if (auto saved = transaction.commit(); !saved) return saved.error();
    // The positions were collected first, so memory changes only after the store has kept the seen
    // copies.
    for (const auto i : seen) messages[i].isSeen = true;
    return changed;
}

// A linear scan over every conversation and row, returning the first row with the id.
ConversationsByUUID* ChatState::findMessageLocked(std::int64_t messageId) {
    for (auto& [uid, conversation] : conversations_) {
        for (auto& row : conversation.messages) {
            if (row.id == messageId) return &row;
        }
    }
    return nullptr;
}

Result<ConversationsByUUID> ChatState::markMessageRead(std::int64_t messageId) {
    std::lock_guard lock(mutex_);
    auto* row = findMessageLocked(messageId);
    if (!row) return Result<ConversationsByUUID>::failure(ErrorKind::other, "no such message");
    auto seen = *row;
    seen.isSeen = true;
    Transaction transaction(*this, "a read receipt");
    if (store_) store_->saveMessage(seen);
    if (auto saved = transaction.commit(); !saved) return saved.error();
    row->isSeen = true;
    // Counts each successful call per message, including repeats on a row that was already seen.
    ++receiptsTaken_[messageId];
    return seen;
}

std::map<std::int64_t, std::size_t> ChatState::receiptsTaken() const {
    std::lock_guard lock(mutex_);
    return receiptsTaken_;
}

std::optional<ConversationsByUUID> ChatState::message(std::int64_t messageId) const {
    std::lock_guard lock(mutex_);
    auto* row = const_cast<ChatState*>(this)->findMessageLocked(messageId);
    if (!row) return std::nullopt;
    return *row;
}

std::optional<ConversationsByUUID> ChatState::messageWithTempChatId(std::string_view conversationUid,
                                                                    std::string_view tempChatId) const {
    std::lock_guard lock(mutex_);
    const auto conversation = conversations_.find(conversationUid);
    const auto index = rowByTempChatId_.find(conversationUid);
    // An empty id, an unknown conversation, or a conversation with no indexed rows gives nullopt.
    if (tempChatId.empty() || conversation == conversations_.end() || index == rowByTempChatId_.end()) return std::nullopt;
    const auto row = index->second.find(tempChatId);
    if (row == index->second.end()) return std::nullopt;
    // Stored positions stay valid because rows are only ever appended or changed in place.
    return conversation->second.messages[row->second];
}

Result<ConversationsByUUID> ChatState::resolveConversation(std::string_view conversationUid,
                                                           std::string_view statusText,
                                                           std::string* statusTime) {
    std::lock_guard lock(mutex_);
    const auto it = conversations_.find(conversationUid);
    if (it == conversations_.end()) {
        return Result<ConversationsByUUID>::failure(ErrorKind::other, "no such conversation");
    }
    auto& conversation = it->second;
    auto next = counters_;
    auto base = baseRowLocked(conversation, next);
    if (!base) return Result<ConversationsByUUID>::failure(ErrorKind::other, "the conversation has no customer");
    auto& row = *base;
    row.content = std::string(statusText);
    row.type = "system";
    row.conversationType = "text";
    row.isFromWidget = false;
    row.sender = seed_.agentName;
    row.agentId = seed_.agentId;
    row.isResolved = true;
    const auto now = clock_();
    // The row is timestamped resolutionRecordOffset after now, while statusTime, when asked for,
    // gets now itself.
    row.timestamp = timeText(now + limits_.resolutionRecordOffset);
    if (statusTime) *statusTime = timeText(now);
    // Passing true saves the resolved status and sets it in memory once the commit succeeds.
    if (auto saved = addRowsLocked({{&conversation, row, true}}, next, "a resolution"); !saved) return saved.error();
    return row;
}

// Rates the newest system row of the conversation, searching from the end. No conversation, or a
// conversation with no system row, is an error.
Result<ConversationsByUUID> ChatState::recordFeedback(std::string_view conversationUid, std::int64_t rating,
                                                      std::string_view feedback) {
    std::lock_guard lock(mutex_);
    const auto it = conversations_.find(conversationUid);
    if (it != conversations_.end()) {
        auto& messages = it->second.messages;
        for (auto row = messages.rbegin(); row != messages.rend(); ++row) {
            if (row->type != "system") continue;
            auto rated = *row;
            rated.rating = rating;
            rated.feedback = std::string(feedback);
            rated.isFeedback = true;
            Transaction transaction(*this, "a rating");
            if (store_) store_->saveMessage(rated);
            if (auto saved = transaction.commit(); !saved) return saved.error();
            *row = rated;
            return rated;
        }
    }
    return Result<ConversationsByUUID>::failure(ErrorKind::other, "no resolved conversation to rate");
}

std::optional<std::string> ChatState::latestConversationUid() const {
    std::lock_guard lock(mutex_);
    std::optional<std::string> latest;
    std::int64_t newest = 0;
    for (const auto& [uid, conversation] : conversations_) {
        // newest starts at 0, so a conversation whose last row has an id of 0 or less never wins,
        // and conversations without rows are skipped.
        if (!conversation.messages.empty() && conversation.messages.back().id > newest) {
            newest = conversation.messages.back().id;
            latest = uid;
        }
    }
    return latest;
}

// Rows come back in stored order. afterId 0 returns every row with a positive id.
std::vector<ConversationsByUUID> ChatState::messagesAfter(std::string_view conversationUid,
                                                          std::int64_t afterId) const {
    std::lock_guard lock(mutex_);
    std::vector<ConversationsByUUID> rows;
    const auto it = conversations_.find(conversationUid);
    if (it == conversations_.end()) return rows;
    for (const auto& row : it->second.messages) {
        if (row.id > afterId) rows.push_back(row);
    }
    return rows;
}

HistoryPage ChatState::historyPage(std::int64_t customerId, std::int64_t pageNumber, std::int64_t pageSize) const {
    std::lock_guard lock(mutex_);
    HistoryPage page;
    const auto customer = customers_.find(customerId);
    if (customer == customers_.end() || pageNumber < 1 || pageSize < 1) return page;
    const auto conversation = conversations_.find(customer->second.conversationUid);
    if (conversation == conversations_.end()) return page;
    const auto& messages = conversation->second.messages;
    const auto total = static_cast<std::int64_t>(messages.size());
    page.totalRecords = total;
    // Ceiling division: 45 messages in pages of 20 give 3 pages.
    page.totalPages = (total + pageSize - 1) / pageSize;
    // A page past the end returns the totals with no rows.
    if (pageNumber > page.totalPages) return page;
    // Messages are kept oldest first; page 1 is the newest pageSize of them, newest first.
    const std::int64_t first = (pageNumber - 1) * pageSize; // offset from the newest
    // For page 3 of that example, offsets 40 to 44 from the newest map to stored indices 4 down to
    // 0.
    const std::int64_t last = std::min(total, first + pageSize);
    for (std::int64_t i = first; i < last; ++i) {
        page.rows.push_back(messages[static_cast<std::size_t>(total - 1 - i)]);
    }
    return page;
}

namespace {

// "64 MiB", "4 GiB", or a count of bytes, for the refusal that names a quota.
std::string describeBytes(std::size_t bytes) {
    // Uses the largest unit that divides exactly: 3 GiB prints as 3 GiB, 1.5 GiB as 1536 MiB, 1000
    // as 1000 bytes.
    constexpr std::size_t mib = 1024 * 1024;
    if (bytes >= 1024 * mib && bytes % (1024 * mib) == 0) return std::to_string(bytes / (1024 * mib)) + " GiB";
    if (bytes >= mib && bytes % mib == 0) return std::to_string(bytes / mib) + " MiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

// The upper-case prefix keeps these owners apart from customer keys, which customerKey has
// case-folded.
std::string ChatState::unboundOwner(std::string_view token) { return std::string(unboundOwnerPrefix) + std::string(token); }

void ChatState::countFileLocked(const File& file) {
    const auto size = file.stored.length;
    storedFileBytes_ += size;
    // Every unbound owner shares one usage record, while each customer key has its own.
    auto& owner = file.owner.starts_with(unboundOwnerPrefix) ? unboundFileUsage_ : fileUsageByOwner_[file.owner];
    owner.bytes += size;
    ++owner.files;
}

// Names and sizes the batch before the lock is taken, then checks it whole against each quota that
// applies.
Result<std::vector<StoredFile>> ChatState::storeFiles(std::vector<FileToStore> files, std::string_view owner) {
    std::vector<StoredFile> stored;
    stored.reserve(files.size());
    std::size_t incoming = 0;
    for (auto& file : files) {
        // A random hex name plus the extension accepted by safeExtension becomes the stored name.
        auto name = RandomToken::hex(16);
        if (!name) return Result<std::vector<StoredFile>>::failure(ErrorKind::other, "no random source");
        incoming += file.bytes.size();
        stored.push_back(StoredFile{.storedName = *name + safeExtension(file.originalName),
                                    .contentType = std::move(file.contentType),
                                    .originalName = std::move(file.originalName),
                                    .length = file.bytes.size()});
    }
    std::lock_guard lock(mutex_);
    // Nothing kept is forgotten to make room: a batch that does not fit every quota it counts against is
    // refused whole, naming the quota, so that no customer or token can take another's room.
    struct Quota {
        FileUsage used;
        std::size_t maxBytes;
        std::size_t maxFiles;
        const char* name;
    };
    std::vector<Quota> quotas;
    // An unbound owner counts against the shared unbound quota and a customer key against its own.
    // An empty owner counts against neither, and the store-wide quota always applies.
    if (owner.starts_with(unboundOwnerPrefix)) {
        quotas.push_back({unboundFileUsage_, limits_.maxStoredFileBytesUnbound, limits_.maxStoredFilesUnbound,
                          "The upload quota shared by tokens bound to no customer is full"});
    } else if (!owner.empty()) {
        const auto it = fileUsageByOwner_.find(owner);
        quotas.push_back({it == fileUsageByOwner_.end() ? FileUsage{} : it->second, limits_.maxStoredFileBytesPerCustomer,
                          limits_.maxStoredFilesPerCustomer, "The customer's upload quota is full"});
    }
    quotas.push_back({FileUsage{storedFileBytes_, files_.size()}, limits_.maxStoredFileBytes, limits_.maxStoredFiles,
                      "The file store is full"});
    for (const auto& quota : quotas) {
        // With 60 MiB used, a 64 MiB limit and an 8 MiB batch, 68 exceeds 64 and the whole batch
        // is refused.
        if (quota.used.bytes + incoming <= quota.maxBytes && quota.used.files + stored.size() <= quota.maxFiles) continue;
        return Result<std::vector<StoredFile>>::failure(
            ErrorKind::io, std::string(quota.name) + " (" + describeBytes(quota.maxBytes) + " and " +
                               std::to_string(quota.maxFiles) + " files): nothing was stored");
    }
    auto next = counters_;
    std::vector<File> kept;
    // Each file takes a serial from the same counter that tokens use.
    for (const auto& file : stored) kept.push_back(File{.stored = file, .owner = std::string(owner), .serial = next.nextSerial++});
    Transaction transaction(*this, "uploaded files");
    if (store_) {
        // kept[i] and files[i] line up, as both follow the input order.
        for (std::size_t i = 0; i < kept.size(); ++i) store_->saveFile(kept[i], files[i].bytes);
        store_->saveCounters(next);
    }
    if (auto saved = transaction.commit(); !saved) return saved.error();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        countFileLocked(kept[i]);
        // With a store the bytes are on disk now, and read from there when served.
        if (!store_) {
            heldBytes_.emplace(kept[i].stored.storedName,
                               std::make_shared<const std::vector<std::uint8_t>>(std::move(files[i].bytes)));
        }
        files_.emplace(kept[i].stored.storedName, std::move(kept[i]));
    }
    counters_ = next;
    return stored;
}

std::optional<StoredFile> ChatState::file(std::string_view storedName) const {
    std::lock_guard lock(mutex_);
    const auto it = files_.find(storedName);
    if (it == files_.end()) return std::nullopt;
    return it->second.stored;
}

// Bytes held in memory are served from their shared buffer; otherwise the store opens the file.
Result<std::shared_ptr<FileSource>> ChatState::openFile(std::string_view storedName) const {
    const ChatStore* store = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (files_.find(storedName) == files_.end()) {
            return Result<std::shared_ptr<FileSource>>::failure(ErrorKind::other, "no such file");
        }
        if (const auto held = heldBytes_.find(storedName); held != heldBytes_.end()) {
            return std::shared_ptr<FileSource>(std::make_shared<MemorySource>(held->second));
        }
        store = store_.get();
    }
    // Opened outside the lock: the store's file is read through a connection of the source's own.
    if (!store) return Result<std::shared_ptr<FileSource>>::failure(ErrorKind::other, "no such file");
    auto source = store->openFile(storedName);
    if (!source) return source.error();
    return std::shared_ptr<FileSource>(std::move(*source));
}

std::size_t ChatState::storedFileBytes() const {
    std::lock_guard lock(mutex_);
    return storedFileBytes_;
}

void ChatState::setUploadAnswer(UploadAnswer answer) {
    std::lock_guard lock(mutex_);
    uploadAnswer_ = answer;
}

ChatState::UploadAnswer ChatState::uploadAnswer() const {
    std::lock_guard lock(mutex_);
    return uploadAnswer_;
}

void ChatState::setPublicBaseUrl(std::string baseUrl) {
    std::lock_guard lock(mutex_);
    // An unchanged address returns early, skipping the walk over every row.
    if (baseUrl == publicBaseUrl_) return;
    publicBaseUrl_ = std::move(baseUrl);
    // A server started again (on another port) serves the files it kept under its new address.
    for (auto& [uid, conversation] : conversations_) {
        for (auto& row : conversation.messages) {
            if (row.files) setFileUrlsLocked(*row.files);
        }
    }
}

// Builds the URL whether or not a file is stored under the name.
std::string ChatState::fileUrl(std::string_view storedName) const {
    std::lock_guard lock(mutex_);
    return publicBaseUrl_ + "files/" + std::string(storedName);
}

} // namespace zorvane::chatserver
