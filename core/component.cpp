#include "core/component.h"

#include <algorithm>

TCOMPONENT::TCOMPONENT(TCOMPONENT *owner) : FOwner(owner) {
  if (FOwner)
    FOwner->FComponents.push_back(this);
}

TCOMPONENT::~TCOMPONENT() {
  // An owned component removes itself from this list in its own destructor.
  while (!FComponents.empty())
    delete FComponents.back();
  if (FOwner) {
    auto &list = FOwner->FComponents;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}
