// The forms laid out from their fonts: at 96, 144 and 192 dpi (the server's Xft.dpi) and at
// every zoom step, no two widgets of a form overlap, every widget is inside its form, and no
// caption, field or line of text is cut (read from the widgets' geometry and the fonts' extents).
// Xft reads the resource when the display is opened, so each resolution is looked at by a child
// process of its own that opens the display after the resource was set.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/appsql.h"
#include "app/querykeys.h"
#include "app/selectform.h"
#include "app/sqlzoom.h"
#include "dialogs/gfxdialogs.h"
#include "dialogs/pathdialog.h"
#include "display/gfxdisplay.h"
#include "grids/wgdbgrid.h"
#include "support/shell.h"
#include "support/xharness.h"
#include "widgets/wgbutton.h"
#include "widgets/wgchoicelist.h"
#include "widgets/wgedit.h"
#include "widgets/wglabel.h"
#include "widgets/wgmemo.h"

namespace {

// What a child process found wrong, one line each.
using TProblems = std::vector<std::string>;

std::string Rect(const TWIDGET *w) {
  std::ostringstream out;
  out << w->ClassName() << " (" << w->LEFT << "," << w->TOP << " " << w->WIDTH << "x" << w->HEIGHT
      << ")";
  return out.str();
}

bool Overlap(const TWIDGET *a, const TWIDGET *b) {
  return a->LEFT < b->LEFT + b->WIDTH && b->LEFT < a->LEFT + a->WIDTH &&
         a->TOP < b->TOP + b->HEIGHT && b->TOP < a->TOP + a->HEIGHT;
}

// The room a widget's text needs: its width and height in the widget's font, with the frame
// that fields and buttons draw around it.
bool TextFits(const TWIDGET *w, std::string &text) {
  if (auto *label = dynamic_cast<const TWGLABEL *>(w)) {
    text = label->GetText8();
    return label->WIDTH >= TextWidth(label->FFont.get(), label->TEXT) &&
           label->HEIGHT >= FontHeight(label->FFont.get());
  }
  if (auto *button = dynamic_cast<const TWGBUTTON *>(w)) {
    text = button->GetText8();
    return button->WIDTH >= TextWidth(button->FFont.get(), button->TEXT) + 4 &&
           button->HEIGHT >= FontHeight(button->FFont.get()) + 4;
  }
  if (auto *edit = dynamic_cast<const TWGEDIT *>(w)) {
    text = "field";
    return edit->HEIGHT >= FontHeight(edit->FFont.get()) + 2;
  }
  if (auto *choice = dynamic_cast<const TWGCHOICELIST *>(w)) {
    text = "choice";
    return choice->HEIGHT >= FontHeight(choice->FFont.get()) + 2;
  }
  return true;
}

// The form's shown widgets: inside the form, apart from each other, their texts whole.
void CheckForm(const TWIDGET *form, const std::string &name, TProblems &problems) {
  std::vector<const TWIDGET *> shown;
  for (const TWIDGET *w : ChildWidgets(form))
    if (w->FVisible)
      shown.push_back(w);
  for (size_t i = 0; i < shown.size(); ++i) {
    const TWIDGET *w = shown[i];
    if (w->LEFT < 0 || w->TOP < 0 || w->LEFT + w->WIDTH > form->WIDTH ||
        w->TOP + w->HEIGHT > form->HEIGHT)
      problems.push_back(name + ": " + Rect(w) + " is not inside the form " + Rect(form));
    std::string text;
    if (!TextFits(w, text))
      problems.push_back(name + ": " + Rect(w) + " cuts its text \"" + text + "\"");
    for (size_t j = i + 1; j < shown.size(); ++j)
      if (Overlap(w, shown[j]))
        problems.push_back(name + ": " + Rect(w) + " overlaps " + Rect(shown[j]));
  }
}

// A message box: its lines within the box and above the buttons, the box on the screen.
void CheckBox(const TMESSAGEBOX &box, const std::string &name, TProblems &problems) {
  CheckForm(&box, name, problems);
  TGFXFONT *font = box.FFont.get();
  if (box.FLineHeight < FontHeight(font))
    problems.push_back(name + ": lines closer than the font's height");
  for (int i = 0; i < box.FLines.Count(); ++i) {
    const int width = TextWidth(font, box.FLines[i]);
    if ((box.FColumnX > 0 ? box.FColumnX + width : width) > box.WIDTH)
      problems.push_back(name + ": line " + Str16To8(box.FLines[i]) + " is cut");
  }
  if (box.FMargin + box.FLines.Count() * box.FLineHeight > box.FOkButton->TOP)
    problems.push_back(name + ": the lines reach the buttons");
  if (box.WIDTH > GfxScreenWidth || box.HEIGHT > GfxScreenHeight)
    problems.push_back(name + ": larger than the screen " + Rect(&box));
}

// Every form at the display's resolution; the label font's height comes first, then whether F1
// shows a box or a window.
TProblems CheckEveryForm() {
  TProblems problems;
  problems.push_back(std::to_string(FontHeight(GetFont("#Label1").get())));
  problems.push_back(TableFitsScreen(QueryKeyRows()) ? "box" : "window");
  std::unique_ptr<TDBSELFORM> selection(NewWidget<TDBSELFORM>(nullptr));
  for (int mode : {1, 2}) {
    selection->ModeChoice->SetFocusItem(mode);
    selection->ModeChange(selection.get());
    CheckForm(selection.get(), mode == 1 ? "selection form" : "selection form, driver mode",
              problems);
  }
  std::unique_ptr<TPATHDIALOG> path(NewWidget<TPATHDIALOG>(nullptr));
  CheckForm(path.get(), "path dialog", problems);

  std::unique_ptr<TMESSAGEBOX> error(NewWidget<TMESSAGEBOX>(nullptr));
  error->SetMessage("Connection refused: could not connect to server \"127.0.0.1\" at port "
                    "5432, is the server running on that host and accepting TCP/IP connections?");
  CheckBox(*error, "error box", problems);
  // F1's list: a box where the screen holds every row, else a window that scrolls, whose second
  // column starts at one place on every line.
  const auto rows = QueryKeyRows();
  if (TableFitsScreen(rows)) {
    std::unique_ptr<TMESSAGEBOX> keys(NewWidget<TMESSAGEBOX>(nullptr));
    keys->SetTable(rows);
    CheckBox(*keys, "F1's list", problems);
    if (keys->HiddenLines() > 0)
      problems.push_back("F1's list leaves rows out");
  } else {
    const std::unique_ptr<TGFXFONT> font = GetFont("#Edit1");
    std::istringstream lines(TabbedKeyTable(rows, *font));
    int column = -1;
    for (std::string line; std::getline(lines, line);) {
      const size_t what = line.find_first_not_of('\t', line.find('\t'));
      const int x = font->TextWidth(Str8To16(line.substr(0, what)));
      if (column >= 0 && x != column)
        problems.push_back("F1's window: " + line + " starts its second column elsewhere");
      column = x;
    }
  }
  std::unique_ptr<TMESSAGEBOX> question(NewWidget<TMESSAGEBOX>(nullptr));
  question->SetButtons({"Save", "Discard", "Cancel"});
  question->SetMessage("The changes to report.sql are not saved.");
  CheckBox(*question, "question", problems);

  // The query window at every zoom step: rows and lines as high as their fonts.
  std::unique_ptr<TSQLFORM> query(NewWidget<TSQLFORM>(nullptr));
  for (int zoom = MinZoom; zoom <= MaxZoom; ++zoom) {
    ApplyZoom(*query->Memo, *query->Grid, zoom);
    const std::string step = "zoom " + std::to_string(zoom);
    if (query->Memo->FLineHeight < FontHeight(query->Memo->FFont.get()))
      problems.push_back(step + ": the editor's lines are lower than its font");
    if (query->Grid->RowHeight < FontHeight(query->Grid->Font.get()) ||
        query->Grid->HeaderHeight < FontHeight(query->Grid->HeaderFont.get()))
      problems.push_back(step + ": the grid's rows are lower than its font");
    CheckForm(query.get(), "query window, " + step, problems);
  }
  return problems;
}

// Runs the checks in a child process at the resolution; its lines (the label font's height and
// F1's kind first, then the problems).
std::vector<std::string> ChecksAt(int dpi) {
  RunCommand("echo 'Xft.dpi: " + std::to_string(dpi) + "' | xrdb -merge");
  int fds[2];
  if (pipe(fds) != 0)
    return {};
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    OpenToolkitDisplay();
    NewWidget<TGFXFORM>(nullptr); // the main form, which none of the checked forms may become
    std::string report;
    for (const std::string &line : CheckEveryForm())
      report += line + "\n";
    const bool written =
        write(fds[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
    _exit(written ? 0 : 1);
  }
  close(fds[1]);
  std::string report;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
    report.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the checks at " << dpi;
  std::vector<std::string> lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

TEST(LayoutDpi, AtEveryResolutionNothingOverlapsOrIsCut) {
  int lastHeight = 0;
  for (int dpi : {96, 144, 192}) {
    SCOPED_TRACE(std::to_string(dpi) + " dpi");
    const std::vector<std::string> lines = ChecksAt(dpi);
    ASSERT_FALSE(lines.empty());
    ASSERT_GE(lines.size(), 2u);
    const int height = std::stoi(lines[0]);
    EXPECT_GT(height, lastHeight) << "the fonts grow with the resolution";
    lastHeight = height;
    // lines[1] says whether F1 shows its keys in a box (while the screen holds them all) or in
    // a window that scrolls; either holds every key.
    for (size_t i = 2; i < lines.size(); ++i)
      ADD_FAILURE() << lines[i];
  }
  RunCommand("xrdb -remove");
}

} // namespace
