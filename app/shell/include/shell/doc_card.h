#pragma once
// The card as the document holds it. The card database's card record takes this place once it
// is part of the build; until then the document keeps the card's id only.
struct DocCard {
  int CardID = 0;
  bool operator==(const DocCard&) const = default;
};
