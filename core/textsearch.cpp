#include "core/textsearch.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <cctype>

namespace {

// Bytes of the UTF-8 sequence that starts with the byte, and the 16-bit characters it stands for.
int SequenceBytes(unsigned char lead) {
  return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}
int SequenceChars(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0)
    return "error " + std::to_string(code);
  return reinterpret_cast<const char *>(buffer);
}

// The characters (not bytes) of the UTF-8 text before the byte offset.
size_t CharsBefore(const std::string &text, size_t offset) {
  size_t chars = 0;
  for (size_t i = 0; i < offset && i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
      ++chars;
  return chars;
}

// A letter, digit or underscore of any script may not stand right before or after a whole word.
constexpr const char *WordBefore = "(?<![\\p{L}\\p{N}_])(?:";
constexpr const char *WordAfter = ")(?![\\p{L}\\p{N}_])";

// Appends the 16-bit characters as UTF-8 in place, as Text16ToUtf8 writes them (a lone half of
// a pair as U+FFFD), without a string per line: the whole text is encoded after every change.
void AppendUtf8Of(std::string &out, const Text16 &s) {
  const size_t n = s.size() / 2;
  auto unit = [&s](size_t i) {
    return static_cast<uint32_t>(static_cast<unsigned char>(s[2 * i]) |
                                 static_cast<unsigned char>(s[2 * i + 1]) << 8);
  };
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = unit(i);
    if (c < 0x80) {
      out += static_cast<char>(c);
      continue;
    }
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && unit(i + 1) >= 0xDC00 && unit(i + 1) < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (unit(++i) - 0xDC00);
    else if (c >= 0xD800 && c < 0xE000)
      c = 0xFFFD;
    if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    }
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

} // namespace

// The compiled pattern and what matching it needs, freed together.
struct TTEXTSEARCH::TPCRE {
  pcre2_code *Code = nullptr;
  pcre2_match_data *Data = nullptr;
  pcre2_match_context *Context = nullptr;
  pcre2_jit_stack *Stack = nullptr;

  TPCRE() {
    Context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(Context, MatchLimit);
    Stack = pcre2_jit_stack_create(32 * 1024, JitStackBytes, nullptr);
    pcre2_jit_stack_assign(Context, nullptr, Stack);
  }
  ~TPCRE() {
    FreeCode();
    pcre2_jit_stack_free(Stack);
    pcre2_match_context_free(Context);
  }
  void FreeCode() {
    pcre2_match_data_free(Data);
    pcre2_code_free(Code);
    Data = nullptr;
    Code = nullptr;
  }
};

// ---- The text

void TSEARCHTEXT::Assign(int lineCount, const TLineSource &line) {
  FBuffer.clear();
  FLineStarts.clear();
  FLineStarts.reserve(std::max(lineCount, 1));
  for (int n = 1; n <= lineCount; ++n) {
    if (n > 1)
      FBuffer += '\n';
    FLineStarts.push_back(FBuffer.size());
    AppendUtf8Of(FBuffer, line(n));
  }
  if (FLineStarts.empty())
    FLineStarts.push_back(0);
}

size_t TSEARCHTEXT::OffsetOf(int32_t line, int32_t pos) const {
  line = std::clamp(line, 1, LineCount());
  size_t offset = FLineStarts[line - 1];
  for (int32_t chars = 0; chars < pos && offset < FBuffer.size() && FBuffer[offset] != '\n';) {
    const auto lead = static_cast<unsigned char>(FBuffer[offset]);
    offset += SequenceBytes(lead);
    chars += SequenceChars(lead);
  }
  return std::min(offset, FBuffer.size());
}

// ---- The search

std::string EscapePattern(const std::string &text) {
  std::string out;
  out.reserve(2 * text.size());
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Any ASCII character but a letter or a digit may be escaped; NUL is written as its code.
    if (u == 0) {
      out += "\\x{0}";
      continue;
    }
    if (u < 0x80 && !std::isalnum(u))
      out += '\\';
    out += c;
  }
  return out;
}

TTEXTSEARCH::TTEXTSEARCH() : FPcre(std::make_unique<TPCRE>()) {}
TTEXTSEARCH::~TTEXTSEARCH() = default;

bool TTEXTSEARCH::Ready() const { return FPcre->Code != nullptr; }

bool TTEXTSEARCH::SetPattern(const std::string &findText, const TSEARCHOPTIONS &options) {
  FPcre->FreeCode();
  FError.clear();
  FRegular = options.RegularExpression;
  if (findText.empty())
    return true;
  const uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE | PCRE2_MATCH_INVALID_UTF |
                         (options.MatchCase ? 0 : PCRE2_CASELESS);
  const std::string own = FRegular ? findText : EscapePattern(findText);
  // Whole words wrap the pattern in a group: the user's own pattern is compiled first, so that
  // an error names the place in what the user typed.
  std::string pattern = own;
  for (int pass = options.WholeWord ? 0 : 1; pass < 2; ++pass) {
    if (pass == 1 && options.WholeWord)
      pattern = WordBefore + own + WordAfter;
    int code = 0;
    PCRE2_SIZE at = 0;
    pcre2_code *compiled = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                                         pattern.size(), flags, &code, &at, nullptr);
    if (!compiled) {
      FError = ErrorText(code) + " at character " + std::to_string(CharsBefore(pattern, at) + 1);
      return false;
    }
    if (pass == 0) {
      pcre2_code_free(compiled);
      continue;
    }
    FPcre->Code = compiled;
  }
  // Without a JIT (another machine) the interpreter matches, under the same limit.
  pcre2_jit_compile(FPcre->Code, PCRE2_JIT_COMPLETE);
  FPcre->Data = pcre2_match_data_create_from_pattern(FPcre->Code, nullptr);
  return true;
}

int TTEXTSEARCH::Match(const TSEARCHTEXT &text, size_t offset, uint32_t flags) {
  return pcre2_match(FPcre->Code, reinterpret_cast<PCRE2_SPTR>(text.FBuffer.data()),
                     text.FBuffer.size(), offset, flags, FPcre->Data, FPcre->Context);
}

std::vector<TTEXTMATCH> TTEXTSEARCH::FindAll(const TSEARCHTEXT &text) {
  std::vector<TTEXTMATCH> matches;
  if (!Ready())
    return matches;
  FError.clear();
  const std::string &buffer = text.FBuffer;
  // Where the last place was found, so that the matches of one long line are counted from there.
  int32_t line = 1, pos = 0;
  size_t at = 0;
  auto placeOf = [&](size_t offset, int32_t &l, int32_t &p) {
    const auto &starts = text.FLineStarts;
    const int32_t found = static_cast<int32_t>(
        std::upper_bound(starts.begin(), starts.end(), offset) - starts.begin());
    if (found != line || offset < at) {
      line = found;
      pos = 0;
      at = starts[found - 1];
    }
    while (at < offset) {
      const auto lead = static_cast<unsigned char>(buffer[at]);
      at += SequenceBytes(lead);
      pos += SequenceChars(lead);
    }
    l = line;
    p = pos;
  };
  for (size_t offset = 0; offset <= buffer.size();) {
    const int rc = Match(text, offset, PCRE2_NOTEMPTY);
    if (rc == PCRE2_ERROR_NOMATCH)
      break;
    if (rc < 0) {
      FError = ErrorText(rc);
      break;
    }
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(FPcre->Data);
    const size_t start = ovector[0], end = std::max(ovector[0], ovector[1]);
    TTEXTMATCH match;
    match.Offset = start;
    match.Bytes = end - start;
    placeOf(start, match.Line, match.Pos);
    placeOf(end, match.EndLine, match.EndPos);
    // \K can give a match that ends where the last one did: it is passed over.
    if (match.Bytes > 0 &&
        (matches.empty() || start >= matches.back().Offset + matches.back().Bytes))
      matches.push_back(match);
    offset =
        end > offset ? end : offset + SequenceBytes(static_cast<unsigned char>(buffer[offset]));
  }
  return matches;
}

bool TTEXTSEARCH::Matches(const std::string &utf8) {
  if (!Ready())
    return false;
  const int rc = pcre2_match(FPcre->Code, reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), 0,
                             PCRE2_NOTEMPTY, FPcre->Data, FPcre->Context);
  if (rc < 0 && rc != PCRE2_ERROR_NOMATCH)
    FError = ErrorText(rc);
  return rc >= 0;
}

bool TTEXTSEARCH::Replacement(const TSEARCHTEXT &text, const TTEXTMATCH &match,
                              const std::string &replaceText, std::string &replaced) {
  if (!FRegular) {
    replaced = replaceText;
    return true;
  }
  FError.clear();
  const int rc = Match(text, match.Offset, PCRE2_ANCHORED | PCRE2_NOTEMPTY);
  if (rc < 0) {
    FError = ErrorText(rc);
    return false;
  }
  const uint32_t flags = PCRE2_SUBSTITUTE_MATCHED | PCRE2_SUBSTITUTE_REPLACEMENT_ONLY |
                         PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
  const auto subject = reinterpret_cast<PCRE2_SPTR>(text.FBuffer.data());
  const auto replacement = reinterpret_cast<PCRE2_SPTR>(replaceText.data());
  std::string out(replaceText.size() + match.Bytes + 16, '\0');
  for (;;) {
    PCRE2_SIZE length = out.size();
    const int done = pcre2_substitute(
        FPcre->Code, subject, text.FBuffer.size(), match.Offset, flags, FPcre->Data, FPcre->Context,
        replacement, replaceText.size(), reinterpret_cast<PCRE2_UCHAR *>(out.data()), &length);
    if (done == PCRE2_ERROR_NOMEMORY) {
      out.resize(length);
      continue;
    }
    if (done < 0) {
      FError = ErrorText(done);
      return false;
    }
    out.resize(length);
    replaced = std::move(out);
    return true;
  }
}
