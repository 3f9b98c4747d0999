#pragma once
#include <memory>

#include "views/card_list_view.h"

// The card list's host over the application's main window.
std::unique_ptr<ICardListHost> MakeMainFrameCardListHost(CQXCARDDoc& doc);
