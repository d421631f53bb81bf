#pragma once

// What a host application needs to run the chat widget, in one include: the entry (`Kestrune`), the settings it
// sets (the chat server's base URL), the main loop the widget runs on, the window and view controller the chat
// screen is presented from, the chat screen's rows and its composer's text view and Send button (for a host
// that draws the screen itself), and the places data is kept (documents, defaults, console lines), which a host
// may set itself instead of taking the program's own data folder.

#include "chat/ChatViewController.h"
#include "entry/UtilsClassChat.h"
#include "platform/foundation/ApplicationData.h"
#include "platform/foundation/FileDefaultsBackend.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/runloop/MainLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "widget/Kestrune.h"
