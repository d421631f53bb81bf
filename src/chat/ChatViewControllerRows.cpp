#include "chat/ChatViewController.h"

#include "cells/AudioPlayerNoLoginUserTVCell.h"
#include "cells/AudioPlayerTVCell.h"
#include "cells/ConversationCellFIleForLoginUser.h"
#include "cells/ConversationCellFileNonLoginUser.h"
#include "cells/ConversationCellImageLoginUser.h"
#include "cells/ConversationCellImageNoLoginUser.h"
#include "cells/ConversationLoginUserTableViewCell.h"
#include "cells/ConversationTableViewCellNoLoginUser.h"
#include "cells/MessageCellTexts.h"
#include "cells/SystemsTVCell.h"
#include "chat/ChatRowBuilder.h"
#include "entry/CustomUserDefaultChat.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <utility>

namespace zorvane {
namespace {

// A cell of the kind registered under `identifier`, its content turned upright again (the table is drawn
// upside down). Null when the table has no such cell.
template <class Cell>
std::shared_ptr<Cell> dequeueUpright(TableView& table, const std::string& identifier, const IndexPath& indexPath) {
    auto dequeued = table.dequeueReusableCell(identifier, indexPath);
    if (!dequeued) return nullptr;
    auto cell = std::dynamic_pointer_cast<Cell>(std::move(dequeued).value());
    if (cell) cell->contentView()->setTransform(AffineTransform::scale(1, -1));
    return cell;
}

} // namespace

std::shared_ptr<TableViewCell> ChatViewController::cellForRow(TableView& table, const IndexPath& indexPath) {
    const auto index = static_cast<std::size_t>(indexPath.row);
    const bool inList = indexPath.row >= 0 && index < conversationArrayList.size();
    const auto choice = inList ? chooseRow(conversationArrayList[index]) : RowChoice{};
    if (choice.kind == RowKind::fallback) {
        // Nothing to show: a cleared cell, so a reused one shows nothing of its earlier row.
        auto cell = dequeueUpright<ConversationTableViewCellNoLoginUser>(table, cellReuseIdentifier, indexPath);
        if (cell) cell->clear();
        return cell;
    }
    const auto& row = conversationArrayList[index];
    const auto key = messageKey(row);
    // Uploading again while any upload of it runs, this screen's or one an earlier screen began.
    const bool uploading = row.isFailed.value_or(false) &&
                           (std::find(reuploadingKeys_.begin(), reuploadingKeys_.end(), key) != reuploadingKeys_.end() ||
                            uploads_->isRunning(row.tempChatId.value_or("")));
    // The resend closure names its message, so a tap acts on that message wherever it is now, or on nothing.
    auto resendFor = [&](const auto& cell) {
        return [weak = weakSelf(), weakCell = std::weak_ptr(cell), key] {
            auto screen = weak.lock();
            auto shown = weakCell.lock();
            if (!screen || !shown || screen->closed_) return;
            screen->resendTapped(key, [&shown] { shown->showReuploadStarted(); });
        };
    };
    // A picture cell loads only while this screen is open, whichever row it shows by then.
    auto whileOpen = [weak = weakSelf()] {
        auto screen = weak.lock();
        return screen && !screen->closed_;
    };
    switch (choice.kind) {
    case RowKind::system: {
        auto cell = dequeueUpright<zorvane::SystemsTVCell>(table, SystemsTVCell, indexPath);
        if (cell) cell->fill(row, customerName);
        return cell;
    }
    case RowKind::ownText: {
        auto cell = dequeueUpright<ConversationLoginUserTableViewCell>(table, cellReuseIdentifierLoginUser, indexPath);
        if (!cell) return nullptr;
        // A text the server will not take offers no resend: sent again as it is, it meets the same refusal.
        cell->fill(row, !textRefusal(row.tempChatId.value_or("")));
        if (auto resend = cell->buttonResend.lock()) resend->setTag(indexPath.row);
        cell->buttonPressed = resendFor(cell);
        return cell;
    }
    case RowKind::agentText: {
        auto cell = dequeueUpright<ConversationTableViewCellNoLoginUser>(table, cellReuseIdentifier, indexPath);
        if (cell) cell->fill(row, CustomUserDefaultChat::sheard().getOrganizationName());
        return cell;
    }
    case RowKind::ownDocument: {
        auto cell = dequeueUpright<ConversationCellFIleForLoginUser>(table, cellReuseIdentifierCellFIleForLoginUser,
                                                                     indexPath);
        if (!cell) return nullptr;
        cell->fill(row, choice.document, uploading);
        cell->buttonPressed = resendFor(cell);
        return cell;
    }
    case RowKind::agentDocument: {
        auto cell = dequeueUpright<ConversationCellFileNonLoginUser>(table, cellReuseIdentifierCellFIleForNonLoginUser,
                                                                     indexPath);
        if (cell) cell->fill(row, choice.document);
        return cell;
    }
    case RowKind::ownImage: {
        auto cell =
            dequeueUpright<ConversationCellImageLoginUser>(table, cellReuseIdentifierCellImageLoginUser, indexPath);
        if (!cell) return nullptr;
        cell->loadsWhile = whileOpen;
        cell->fill(row, uploading);
        cell->buttonPressed = resendFor(cell);
        return cell;
    }
    case RowKind::agentImage: {
        auto cell =
            dequeueUpright<ConversationCellImageNoLoginUser>(table, cellReuseIdentifierForImageNonLogin, indexPath);
        if (!cell) return nullptr;
        cell->loadsWhile = whileOpen;
        cell->fill(row);
        return cell;
    }
    case RowKind::ownVoice: {
        auto cell = dequeueUpright<AudioPlayerTVCell>(table, cellForAudioPlayerLoginUser, indexPath);
        if (!cell) return nullptr;
        cell->buttonPressed = resendFor(cell);
        prepareVoiceCell(*cell);
        cell->fill(row, indexPath.row, uploading);
        return cell;
    }
    case RowKind::agentVoice: {
        auto cell = dequeueUpright<AudioPlayerNoLoginUserTVCell>(table, cellForAudioPlayerNoLoginUser, indexPath);
        if (!cell) return nullptr;
        prepareVoiceCell(*cell);
        cell->fill(row, indexPath.row, CustomUserDefaultChat::sheard().getOrganizationName());
        return cell;
    }
    case RowKind::fallback: break;
    }
    return nullptr;
}

void ChatViewController::resendTapped(const std::string& messageKey, const std::function<void()>& showStarted) {
    if (!services_.isConnectedToNetwork()) {
        showToast("No Internet!");
        return;
    }
    auto index = indexOfMessageKey(conversationArrayList, messageKey);
    if (!index) return;
    // A text goes out again at once: nothing to upload, nothing to wait for.
    if (chooseRow(conversationArrayList[*index]).kind == RowKind::ownText) {
        if (resendFailedText(conversationArrayList[*index].tempChatId.value_or(""))) showStarted();
        return;
    }
    // A tap while this row uploads again does nothing: the running upload settles it, and its end reaches
    // whichever screen shows the row then.
    if (std::find(reuploadingKeys_.begin(), reuploadingKeys_.end(), messageKey) != reuploadingKeys_.end()) return;
    if (uploads_->isRunning(conversationArrayList[*index].tempChatId.value_or(""))) return reloadRow(*index);
    reuploadingKeys_.push_back(messageKey);
    showStarted();
    if (reuploadRow) return reuploadRow(*index);
    // The composer uploads the row again from the content it kept; what it refuses ends at once.
    if (!reuploadAttachment(conversationArrayList[*index].tempChatId.value_or(""))) endReupload(messageKey);
}

void ChatViewController::endReupload(const std::string& messageKey) {
    auto found = std::find(reuploadingKeys_.begin(), reuploadingKeys_.end(), messageKey);
    if (found == reuploadingKeys_.end()) return;
    reuploadingKeys_.erase(found);
    if (auto index = indexOfMessageKey(conversationArrayList, messageKey)) reloadRow(*index);
}

} // namespace zorvane
