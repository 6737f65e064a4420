#include "display/clipboard.h"

#include <X11/Xatom.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <list>
#include <memory>
#include <string>
#include <utility>

#include "core/text16.h"
#include "display/gfxdisplay.h"
#include "display/msgqueue.h"
#include "display/xclipboard.h"
#include "display/xdisplay.h"

Window ClipboardWindow = 0;

namespace {

// The texts this process offers on CLIPBOARD and PRIMARY, in the escaped 8-bit form, and each
// encoded for the target last asked for, made when a client first asks for it. Both are shared
// by every transfer of them: several clients reading a long text at once share one copy, a
// transfer keeps its text when the selection is given another one, and a text whose encoding is
// its own bytes is not copied at all. Both go when the selection is lost.
struct TOffer {
  std::shared_ptr<const std::string> Text;
  Atom Target = None;
  std::shared_ptr<const std::string> Encoded;
};
TOffer Offers[2];

// A text too large for one request, sent in pieces (INCR): each time the requestor deletes the
// property, the next piece is written, and an empty piece ends it. The requestor's window is
// watched meanwhile, for its deletions and for its end.
struct TOutgoing {
  Window Requestor = None;
  Atom Property = None;
  Atom Type = None;
  std::shared_ptr<const std::string> Bytes;
  size_t Sent = 0;
};
std::list<TOutgoing> Outgoing;
// The text last received by a paste, in the escaped 8-bit form.
std::string ClipboardText;

// A paste whose selection owner does not answer, or stops sending the pieces of a long text,
// gives up after this time, so that a hung peer cannot hold the editor's key handler for ever.
constexpr int PasteTimeoutMs = 5000;
// While the pieces of a long text are awaited, whether the owner still exists is checked this
// often.
constexpr int OwnerCheckMs = 200;

// Waiting for the owner's answer, receiving pieces, or how the paste ended.
enum class TPasteState { Waiting, Incremental, Done, Refused, NoAnswer, Incomplete };

// The paste in progress: the target asked for and the bytes received so far.
struct TPaste {
  Atom Selection = None;
  Atom Target = None;
  TPasteState State = TPasteState::Done;
  std::string Bytes;
  // The type of the answer.
  Atom Type = None;
  // The selection's owner when the request was made.
  Window Owner = None;
  std::chrono::steady_clock::time_point Deadline;
};
TPaste Paste;

Atom Utf8StringAtom() { return XInternAtom(GfxDisplay, "UTF8_STRING", False); }
Atom IncrAtom() { return XInternAtom(GfxDisplay, "INCR", False); }

std::string ToLatin1(const Text16 &text) {
  std::string out;
  const int n = Length16(text);
  out.reserve(n);
  for (int k = 1; k <= n; ++k) {
    const uint16_t c = CharAt16(text, k);
    out += c > 0xFF ? '?' : static_cast<char>(c);
  }
  return out;
}

// Whether a position of an escaped text is the start of a character: no escape goes on there
// (escapes are "^" and digits, maybe ";") and none starts there, so that a surrogate pair, two
// escapes, is never cut either.
bool IsCharacterStart(char c) { return c != '^' && c != ';' && (c < '0' || c > '9'); }

// The escaped text in the target's encoding, converted a piece at a time so that a long text
// never exists as 16-bit characters whole beside it.
std::string Encode(const std::string &text, bool utf8) {
  constexpr size_t PieceSize = 64 * 1024;
  std::string out;
  out.reserve(text.size());
  for (size_t start = 0; start < text.size();) {
    size_t end = std::min(start + PieceSize, text.size());
    while (end < text.size() && !IsCharacterStart(text[end]))
      ++end;
    const Text16 piece = Str8To16(text.substr(start, end - start));
    out += utf8 ? Text16ToUtf8(piece) : ToLatin1(piece);
    start = end;
  }
  return out;
}

// A NUL in a pasted text is a character like any other: cutting the text there would lose the
// rest of it without a word.
Text16 FromLatin1(const std::string &bytes) {
  Text16 text;
  for (char c : bytes)
    text += Char16(static_cast<unsigned char>(c));
  return text;
}

// Waits up to ms for input on the X connection; true when an event is queued.
bool WaitForEvent(int ms) {
  if (XPending(GfxDisplay))
    return true;
  pollfd fd{ConnectionNumber(GfxDisplay), POLLIN, 0};
  poll(&fd, 1, ms);
  return XPending(GfxDisplay) > 0;
}

void ExtendDeadline() {
  Paste.Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(PasteTimeoutMs);
}

// Reads and deletes the whole property; false when it cannot be read or is no 8-bit text.
bool TakeProperty(Window window, Atom property, Atom &type, std::string &bytes) {
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char *data = nullptr;
  // The length is in 32-bit units: enough for any property the server can hold.
  const int status = XGetWindowProperty(GfxDisplay, window, property, 0, 0x1FFFFFFF, True,
                                        AnyPropertyType, &type, &format, &count, &after, &data);
  if (status != Success)
    return false;
  // An INCR announcement may hold no items at all.
  const bool text = format == 8 || type == IncrAtom();
  if (data != nullptr && format == 8)
    bytes.assign(reinterpret_cast<char *>(data), count);
  if (data)
    XFree(data);
  return text || type == None;
}

// Asks the selection's owner for the target and runs the event loop until the answer is
// complete. The answer is always written into the property named CLIPBOARD.
TPasteState Request(Atom selection, Atom target) {
  Paste = TPaste{};
  Paste.Selection = selection;
  Paste.Target = target;
  Paste.State = TPasteState::Waiting;
  Paste.Owner = XGetSelectionOwner(GfxDisplay, selection);
  XConvertSelection(GfxDisplay, selection, target, AtomClipboard, ClipboardWindow, CurrentTime);
  ExtendDeadline();
  DeliverMessages();
  XFlush(GfxDisplay);
  while (Paste.State == TPasteState::Waiting || Paste.State == TPasteState::Incremental) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          Paste.Deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      const bool started = Paste.State == TPasteState::Incremental;
      std::printf(started ? "GetClipboardText: the clipboard owner stopped sending; the "
                            "incomplete text is not pasted\n"
                          : "GetClipboardText: no answer from the clipboard owner\n");
      std::fflush(stdout);
      Paste.State = started ? TPasteState::Incomplete : TPasteState::NoAnswer;
      break;
    }
    if (!WaitForEvent(std::min<int>(static_cast<int>(left), OwnerCheckMs))) {
      // An owner that went away in the middle of a transfer sends nothing more.
      if (Paste.State == TPasteState::Incremental &&
          XGetSelectionOwner(GfxDisplay, Paste.Selection) != Paste.Owner)
        Paste.Deadline = std::chrono::steady_clock::now();
      continue;
    }
    HandleNextEvent();
    DeliverMessages();
  }
  return Paste.State;
}

TOffer &OfferOn(Atom selection) { return Offers[selection == XA_PRIMARY]; }

// The selection's text in the escaped 8-bit form: this process's own, or the owner's answer.
std::string ReadSelection(Atom selection) {
  if (!GfxDisplay)
    return "";
  if (XGetSelectionOwner(GfxDisplay, selection) == ClipboardWindow)
    return OfferOn(selection).Text ? *OfferOn(selection).Text : std::string();
  // A paste asked for by a key handled during the wait of another one gets nothing.
  if (Paste.State == TPasteState::Waiting || Paste.State == TPasteState::Incremental)
    return "";
  HoldFrees();
  TPasteState state = Request(selection, Utf8StringAtom());
  if (state == TPasteState::Refused)
    state = Request(selection, XA_STRING);
  ReleaseHeldFrees();
  // The owner may answer in another type than the one asked for: the type tells the encoding.
  const Text16 text = Paste.Type == XA_STRING ? FromLatin1(Paste.Bytes) : Utf8ToText16(Paste.Bytes);
  Paste.Bytes.clear();
  return state == TPasteState::Done ? Str16To8(text) : std::string();
}

void Offer(Atom selection, std::string text) {
  OfferOn(selection) = {std::make_shared<const std::string>(std::move(text)), None, nullptr};
  XSetSelectionOwner(GfxDisplay, selection, ClipboardWindow, CurrentTime);
  // Taken now, not when the output buffer happens to be sent: a later owner must win.
  XFlush(GfxDisplay);
}

// The offered text of the selection in the target's encoding. Without escapes the text's bytes
// are its ISO 8859-1, and in ASCII also its UTF-8.
std::shared_ptr<const std::string> EncodedText(Atom selection, Atom target) {
  TOffer &offer = OfferOn(selection);
  if (!offer.Text)
    return std::make_shared<const std::string>();
  if (!offer.Encoded || offer.Target != target) {
    const std::string &text = *offer.Text;
    const bool utf8 = target == Utf8StringAtom();
    const bool own = text.find('^') == std::string::npos &&
                     (!utf8 || std::all_of(text.begin(), text.end(), [](char c) {
                       return static_cast<unsigned char>(c) < 0x80;
                     }));
    offer.Target = target;
    offer.Encoded = own ? offer.Text : std::make_shared<const std::string>(Encode(text, utf8));
  }
  return offer.Encoded;
}

// The size of the largest text sent in one property, and of each piece of a larger one: what
// one request can carry less its header, but at most 1 MiB, so that the server never holds a
// long text whole in a property and several requestors served at once progress in turns.
size_t PieceSize() {
  const long units = XExtendedMaxRequestSize(GfxDisplay) > 0 ? XExtendedMaxRequestSize(GfxDisplay)
                                                             : XMaxRequestSize(GfxDisplay);
  return std::min<size_t>(static_cast<size_t>(units - 64) * 4, size_t{1} << 20);
}

bool ServesRequestor(Window window) {
  return std::any_of(Outgoing.begin(), Outgoing.end(),
                     [&](const TOutgoing &t) { return t.Requestor == window; });
}

// Forgets the transfer, and stops watching the requestor's window once no transfer to it is
// left.
void EndTransfer(std::list<TOutgoing>::iterator transfer) {
  const Window window = transfer->Requestor;
  Outgoing.erase(transfer);
  if (!ServesRequestor(window))
    IgnoringXErrors([&] { XSelectInput(GfxDisplay, window, NoEventMask); });
}

// Announces a long text: the property says INCR and the text's size, and the requestor's
// property deletions (and its window's end) are watched from now on.
void StartTransfer(const XSelectionRequestEvent &request, Atom property,
                   std::shared_ptr<const std::string> bytes) {
  XSelectInput(GfxDisplay, request.requestor, PropertyChangeMask | StructureNotifyMask);
  const long size = static_cast<long>(bytes->size());
  XChangeProperty(GfxDisplay, request.requestor, property, IncrAtom(), 32, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(&size), 1);
  Outgoing.push_back({request.requestor, property, request.target, std::move(bytes)});
}

// Writes the text for the target into the requestor's property, in one piece when it fits.
void SendText(const XSelectionRequestEvent &request, Atom property) {
  std::shared_ptr<const std::string> bytes = EncodedText(request.selection, request.target);
  if (bytes->size() > PieceSize()) {
    StartTransfer(request, property, std::move(bytes));
    return;
  }
  XChangeProperty(GfxDisplay, request.requestor, property, request.target, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(bytes->data()),
                  static_cast<int>(bytes->size()));
}

// The requestor has taken the last piece: the next one, or the empty one that ends the text.
void SendNextPiece(std::list<TOutgoing>::iterator transfer) {
  const size_t size = std::min(PieceSize(), transfer->Bytes->size() - transfer->Sent);
  IgnoringXErrors([&] {
    XChangeProperty(
        GfxDisplay, transfer->Requestor, transfer->Property, transfer->Type, 8, PropModeReplace,
        reinterpret_cast<const unsigned char *>(transfer->Bytes->data() + transfer->Sent),
        static_cast<int>(size));
  });
  transfer->Sent += size;
  if (size == 0)
    EndTransfer(transfer);
}

// A property change on a window this process does not own: a requestor of a long text took a
// piece.
bool HandleRequestorProperty(const XPropertyEvent &event) {
  const auto transfer = std::find_if(Outgoing.begin(), Outgoing.end(), [&](const TOutgoing &t) {
    return t.Requestor == event.window && t.Property == event.atom;
  });
  if (transfer != Outgoing.end() && event.state == PropertyDelete)
    SendNextPiece(transfer);
  return ServesRequestor(event.window);
}

// A piece of a long text this process is pasting.
void ReceivePiece(const XPropertyEvent &event) {
  if (Paste.State != TPasteState::Incremental || event.atom != AtomClipboard ||
      event.state != PropertyNewValue)
    return;
  Atom type = None;
  std::string piece;
  if (!TakeProperty(event.window, event.atom, type, piece)) {
    std::printf("GetClipboardText: a piece of the clipboard text could not be read; the "
                "incomplete text is not pasted\n");
    std::fflush(stdout);
    Paste.State = TPasteState::Incomplete;
    return;
  }
  ExtendDeadline();
  Paste.Type = type;
  if (piece.empty())
    Paste.State = TPasteState::Done; // the empty piece ends the transfer
  else
    Paste.Bytes += piece;
}

} // namespace

void InitClipboard() {
  ClipboardWindow = 0;
  Offers[0] = Offers[1] = TOffer{};
  Outgoing.clear();
  ClipboardText.clear();
}

// The most of a copied text the diagnostic line shows.
constexpr size_t MaxDiagnosticText = 200;

void CreateClipboardWindow() {
  ClipboardWindow = XCreateSimpleWindow(GfxDisplay, GfxRootWindow, 10, 10, 10, 10, 0, 0, 0);
  // The pieces of an incremental transfer arrive as property changes.
  XSelectInput(GfxDisplay, ClipboardWindow, PropertyChangeMask);
}

void SetClipboardText(std::string text) {
  // The diagnostic stays one short line: a copied table of a million rows would otherwise go to
  // standard output whole, and stall the window while a reader of that output is slow.
  const size_t end = std::min(text.find_first_of("\r\n"), MaxDiagnosticText);
  if (end >= text.size())
    std::printf("SetClipBoardText: %s\n", text.c_str());
  else
    std::printf("SetClipBoardText: %s... (%zu bytes)\n", text.substr(0, end).c_str(), text.size());
  Offer(AtomClipboard, std::move(text));
}

void SetClipboardText16(const std::string &text16) { SetClipboardText(Str16To8(text16)); }

std::string GetClipboardText() {
  ClipboardText = ReadSelection(AtomClipboard);
  return ClipboardText;
}

void SetPrimaryText(std::string text) {
  if (GfxDisplay)
    Offer(XA_PRIMARY, std::move(text));
}

std::string GetPrimaryText() { return ReadSelection(XA_PRIMARY); }

std::string GetClipboardText16() { return Str8To16(GetClipboardText()); }

void HandleSelectionRequest(const XSelectionRequestEvent &request) {
  XSelectionEvent reply{};
  reply.type = SelectionNotify;
  reply.requestor = request.requestor;
  reply.selection = request.selection;
  reply.target = request.target;
  // Obsolete clients leave the property None and expect the target's name to be used.
  reply.property = request.property != None ? request.property : request.target;
  reply.time = request.time;
  const Atom utf8 = Utf8StringAtom();
  if (request.selection != AtomClipboard && request.selection != XA_PRIMARY) {
    reply.property = None;
  } else if (request.target == AtomTargets) {
    Atom targets[] = {AtomTargets, utf8, XA_STRING};
    XChangeProperty(GfxDisplay, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(targets), 3);
  } else if (request.target == utf8 || request.target == XA_STRING) {
    SendText(request, reply.property);
  } else {
    // Any other target is refused, as the inter-client conventions ask.
    reply.property = None;
  }
  XSendEvent(GfxDisplay, request.requestor, False, 0, reinterpret_cast<XEvent *>(&reply));
}

void HandleSelectionNotify(const XSelectionEvent &notify) {
  // A late answer to an earlier request (one that timed out, or the other target) is not ours.
  if (Paste.State != TPasteState::Waiting || notify.target != Paste.Target ||
      notify.selection != Paste.Selection)
    return;
  if (notify.property == None) {
    Paste.State = TPasteState::Refused;
    return;
  }
  Atom type = None;
  std::string bytes;
  if (!TakeProperty(notify.requestor, notify.property, type, bytes) || type == None) {
    Paste.State = TPasteState::Refused;
  } else if (type == IncrAtom()) {
    // Deleting the property (done by the read) asks the owner for the first piece.
    Paste.State = TPasteState::Incremental;
    ExtendDeadline();
  } else {
    Paste.Type = type;
    Paste.Bytes = std::move(bytes);
    Paste.State = TPasteState::Done;
  }
}

bool HandleSelectionProperty(const XPropertyEvent &event) {
  if (event.window != ClipboardWindow)
    return HandleRequestorProperty(event);
  ReceivePiece(event);
  return true;
}

void HandleSelectionClear(const XSelectionClearEvent &event) {
  // A clear that comes after the selection was taken again is an old one.
  if (event.window == ClipboardWindow &&
      (event.selection == AtomClipboard || event.selection == XA_PRIMARY) &&
      XGetSelectionOwner(GfxDisplay, event.selection) != ClipboardWindow)
    OfferOn(event.selection) = TOffer{};
}

void HandleRequestorGone(const XDestroyWindowEvent &event) {
  for (auto t = Outgoing.begin(); t != Outgoing.end();)
    if (t->Requestor == event.window)
      t = Outgoing.erase(t);
    else
      ++t;
}
