// The customer's typing notices: every change of the message input tells the agent's side.
#include "chat/ChatViewController.h"

#include "entry/UtilsClassChat.h"
#include "platform/hub/HubConnectionInterface.h"
#include "records/ReadReceiptRequest.h"

namespace zorvane {

void ChatViewController::typingIndicatorRequest() {
    if (closed_ || !chatHubConnection) return;
    const TypingIndicatorListenerModel notice{.conversationUId = conversationUuID,
                                              .name = customerName,
                                              .id = cusId,
                                              .callerAppType = UtilsClassChat::sheard().callerAppType()};
    (void)writeCallOf("IndicateTyping", notice, true);
}

void ChatViewController::textViewDidChange(TextView&) { typingIndicatorRequest(); }

} // namespace zorvane
