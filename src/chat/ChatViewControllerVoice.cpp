/*
 * Handles taps on voice message cells so that at most one of them plays at a time. Two
 * notification observers, set up by observeVoiceTaps, pass a tapped cell of the logged-in or
 * no-login kind to voiceCellTapped. voiceCellTapped stops whichever other cell is remembered in
 * currentlyPlayingCell and then remembers the new one. prepareVoiceCell, run for each cell, hands
 * it the shared playback and wires its play button to the "playPauseAction:" action that
 * registerVoiceActions registers.
 */
#include "chat/ChatViewController.h"

#include "cells/AudioPlayerNoLoginUserTVCell.h"
#include "cells/AudioPlayerTVCell.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Button.h"

#include <memory>
#include <string>

namespace zorvane {
namespace {

// The tapped cell when the notification carries one of the `Cell` kind; null for anything else.
template <class Cell> std::shared_ptr<Cell> tappedCell(const Notification& notification) {
    const auto* cell = notification.object.as<std::shared_ptr<Cell>>();
    return cell ? *cell : nullptr;
}

} // namespace

void ChatViewController::registerVoiceActions() {
    registerAction("playPauseAction:", [this](UIObject& sender) { playPauseAction(sender); });
}

void ChatViewController::playPauseAction(UIObject& sender) {
    const auto* button = dynamic_cast<const Button*>(&sender);
    // Only a Button carries the row tag; any other sender is ignored.
    if (!button) return;
    Log::print("Button in row " + std::to_string(button->tag()) + " tapped");
}

void ChatViewController::observeVoiceTaps() {
    auto& center = NotificationCenter::defaultCenter();
    // Both observers are filed under the screen's own pointer; each closure holds the screen only
    // weakly and does nothing once it is gone or closed.
    const std::weak_ptr<const void> owner = self();
    center.addObserver(owner, std::string(VoiceMessageCell::playAudioTapped), nullptr,
                       [weak = weakSelf()](const Notification& notification) {
                           if (auto screen = weak.lock(); screen && !screen->closed_)
                               screen->handlePlayAudioTapped(notification);
                       });
    center.addObserver(owner, std::string(VoiceMessageCell::playNoLoginAudioTapped), nullptr,
                       [weak = weakSelf()](const Notification& notification) {
                           if (auto screen = weak.lock(); screen && !screen->closed_)
                               screen->handleNoLoginPlayAudioTapped(notification);
                       });
}

// Each tap posts both names; each handler takes only its own side's cells, so exactly one acts.
void ChatViewController::handlePlayAudioTapped(const Notification& notification) {
    if (auto cell = tappedCell<AudioPlayerTVCell>(notification)) voiceCellTapped(cell);
}

void ChatViewController::handleNoLoginPlayAudioTapped(const Notification& notification) {
    if (auto cell = tappedCell<AudioPlayerNoLoginUserTVCell>(notification)) voiceCellTapped(cell);
}

void ChatViewController::voiceCellTapped(const std::shared_ptr<VoiceMessageCell>& cell) {
    auto playing = currentlyPlayingCell.lock();
    // Tapping the cell that is already remembered does not stop it; a different cell is stopped
    // before it is replaced.
    if (playing && playing != cell) playing->stopAudio();
    // Kept weakly: a cell released elsewhere locks to null and needs no stopping.
    currentlyPlayingCell = cell;
}

void ChatViewController::prepareVoiceCell(VoiceMessageCell& cell) {
    // Every cell gets the same playback object as the screen.
    cell.playback = voicePlayback_;
    // Added on every build; the same target and action twice is one registration.
    if (auto button = cell.buttonPlay.lock())
        button->addTarget(std::weak_ptr<UIObject>(weakSelf()), "playPauseAction:", Control::touchUpInside);
    cell.onDownloadFailed = [weak = weakSelf()] {
        if (auto screen = weak.lock(); screen && !screen->closed_)
            screen->showToast("The voice message could not be downloaded.");
    };
}

} // namespace zorvane
