// Component ownership: every component has an owner that keeps the components it owns in creation
// order and destroys them, newest first, when it is itself destroyed.
#pragma once

#include <string>
#include <vector>

struct TMessageRec;

// The root of every object that can receive messages: the queue delivers a message by calling
// Dispatch, and frees an object (EVT_FREE) through the virtual destructor.
class TOBJECT {
public:
  virtual ~TOBJECT() = default;
  // The message table: classes handle their ids and pass the rest to their base; the root ignores
  // every message.
  virtual void Dispatch(TMessageRec &) {}
};

class TCOMPONENT : public TOBJECT {
public:
  explicit TCOMPONENT(TCOMPONENT *owner);
  ~TCOMPONENT() override;
  TCOMPONENT(const TCOMPONENT &) = delete;
  TCOMPONENT &operator=(const TCOMPONENT &) = delete;

  virtual const char *ClassName() const { return "TCOMPONENT"; }

  TCOMPONENT *Owner() const { return FOwner; }
  // Owned components, oldest first.
  const std::vector<TCOMPONENT *> &Components() const { return FComponents; }

  std::string NAME;
  int TAG = 0;

private:
  TCOMPONENT *FOwner;
  std::vector<TCOMPONENT *> FComponents;
};
