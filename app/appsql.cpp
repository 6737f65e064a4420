#include "app/appsql.h"

#include <cstdio>
#include <exception>
#include <future>
#include <utility>

#include "core/halt.h"
#include "core/stringlist.h"
#include "db/odbcconn.h"
#include "db/sqlresult.h"
#include "dialogs/gfxdialogs.h"
#include "display/gfxdisplay.h"
#include "display/keycodes.h"
#include "display/msgqueue.h"
#include "grids/wgdbgrid.h"
#include "widgets/wgbutton.h"
#include "widgets/wgchoicelist.h"
#include "widgets/wgedit.h"
#include "widgets/wglabel.h"
#include "widgets/wgmemo.h"

TDBSELFORM *DbSelForm = nullptr;

namespace {

// X cursor-font shape: the vertical double arrow that marks the splitter.
constexpr unsigned CURSOR_SB_V_DOUBLE_ARROW = 116;

// Neither the memo nor the grid may be dragged down to this height or less.
constexpr int32_t MIN_PANE_HEIGHT = 10;

void WriteLine(const char *line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

} // namespace

// --- TSQLFORM ---------------------------------------------------------------------------------

TSQLFORM::TSQLFORM(TCOMPONENT *owner) : TGFXFORM(owner) {}

TSQLFORM::~TSQLFORM() {
  // The grid reads the result set on every paint: detach it before the rows go, and free the
  // statement before the connection it runs on.
  if (Grid)
    Grid->SetResultSet(nullptr, true);
  ResultSet.reset();
  if (Connection && Connection->Connected)
    Connection->Disconnect();
  Connection.reset();
}

void TSQLFORM::DoAfterCreate() {
  TGFXFORM::DoAfterCreate();
  DatabaseName = "";
  SetWindowTitle8("SQL query");
  SetDimensions(10, 10, 400, 300);
  FWindowPosition = WINPOS_BY_WINDOW_MANAGER;

  Memo = NewWidget<TWGMEMO>(this);
  Memo->SetDimensions(1, 1, WIDTH - 2, 70);
  Memo->SetAnchors(anleft | anright | antop);
  // Tab indents the SQL; Ctrl+Tab, which the memo leaves alone, moves the focus on.
  Memo->FWantTabs = true;
  Memo->SetHighlighting(true);

  Grid = NewWidget<TWGDBGRID>(this);
  Grid->SetDimensions(1, Memo->HEIGHT + 4, WIDTH - 2, 80);
  Grid->HEIGHT = HEIGHT - 2 - Grid->TOP;
  Grid->SetAnchors(anleft | anright | antop | anbottom);

  ResultSet.reset();
  SetMouseCursor(CURSOR_SB_V_DOUBLE_ARROW);
}

void TSQLFORM::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  TGFXFORM::DoKeyDown(key, shift, consumed);
  // A typed character with one of these codes is text, not a function key.
  if (shift & SS_CHAR)
    return;
  switch (key) {
  case KEY_F1:
    consumed = true;
    ShowMessageBox("F9: RUN the query\rF4: Show field value", "Short help");
    break;
  case KEY_F4:
    consumed = true;
    if (!FQueryRunning)
      ShowFieldValue();
    break;
  case KEY_F9:
    consumed = true;
    if (!FQueryRunning) {
      WriteLine("F9 pressed.");
      RunQuery();
    }
    break;
  default:
    break;
  }
}

// F4: the focused value in a box titled with its column's name. Without a record or a field at
// the focused position (an empty result, a statement without columns) there is nothing to show.
void TSQLFORM::ShowFieldValue() {
  if (TSQLFIELD *field = Grid->FocusedField())
    ShowMessageBox(Grid->FocusedText(), "Field: " + field->Name);
}

void TSQLFORM::RunQuery() {
  FQueryRunning = true;
  Grid->SetResultSet(nullptr, true);
  Grid->SetVisible(false);
  SetWindowTitle8("Running query...");
  FlushDisplay();
  ResultSet.reset();
  FCancelRequested = false;
  ResultSet = OpenQueryKeepingAlive(Memo->Text());
  Grid->SetVisible(true);
  if (FCancelRequested) {
    ResultSet.reset();
    SetWindowTitle8("Query cancelled");
    FQueryRunning = false;
    return;
  }
  SetWindowTitle8("Fetching records...");
  FlushDisplay();
  if (ResultSet) {
    WriteLine("fetching...");
    if (FFetchMemoryLimit > 0)
      ResultSet->LowerMemoryLimit(FFetchMemoryLimit);
    FLastProgressTitle = std::chrono::steady_clock::now();
    ResultSet->SetFetchProgress([this](int32_t rows) { FetchProgress(rows); });
    // An error on the first row was shown when the statement returned.
    const bool failedBefore = ResultSet->FetchFailed();
    ResultSet->FetchAll();
    ResultSet->SetFetchProgress(nullptr);
    if (!failedBefore)
      ShowFetchError(*ResultSet);
    SetWindowTitle8(ResultTitle());
    WriteLine("displaying...");
    Grid->SetResultSet(ResultSet.get(), true);
    SetActiveWidget(Grid);
    if (ResultSet->FetchEnd() == feMemoryLimit)
      ShowMessageBox("Only the first " + std::to_string(ResultSet->RowCount) +
                         " rows were kept: the next one would have taken the result past its "
                         "memory limit of " +
                         std::to_string(ResultSet->MemoryLimit() >> 20) + " MiB.",
                     "Fetch stopped");
  } else {
    ShowMessageBox(Connection->LastErrorMessage,
                   "SQL error: " + std::to_string(Connection->LastError));
    SetWindowTitle8("Error has happened");
  }
  FQueryRunning = false;
}

std::string TSQLFORM::ResultTitle() const {
  std::string title = std::to_string(ResultSet->RowCount) + " rows (" + DatabaseName + ")";
  switch (ResultSet->FetchEnd()) {
  case feError:
    return title + ", incomplete";
  case feStopped:
    return title + ", stopped";
  case feMemoryLimit:
    return title + ", stopped: memory";
  default:
    return title;
  }
}

std::unique_ptr<TSQLRESULT> TSQLFORM::OpenQueryKeepingAlive(const std::string &sql) {
  TSQLDBCONNECTION *connection = Connection.get();
  auto running =
      std::async(std::launch::async, [connection, sql] { return connection->OpenQuery(sql); });
  auto start = std::chrono::steady_clock::now();
  long shownSeconds = 0;
  while (running.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    long seconds = static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count());
    if (seconds > shownSeconds) {
      shownSeconds = seconds;
      SetWindowTitle8("Running query... " + std::to_string(seconds) + " s");
    }
    KeepAlive();
  }
  std::unique_ptr<TSQLRESULT> result = running.get();
  // The first row was fetched on the statement's thread; its error is shown here, where the
  // windows are. After a cancel the driver's complaint about it is no news to the user.
  if (result && !FCancelRequested)
    ShowFetchError(*result);
  return result;
}

void TSQLFORM::ShowFetchError(const TSQLRESULT &result) {
  if (result.FetchFailed())
    ShowMessageBox(result.FetchError().Message,
                   "SQL error: " + std::to_string(result.FetchError().NativeError));
}

void TSQLFORM::FetchProgress(int32_t rows) {
  auto now = std::chrono::steady_clock::now();
  if (now - FLastProgressTitle >= std::chrono::milliseconds(100)) {
    FLastProgressTitle = now;
    SetWindowTitle8("Fetching records... " + std::to_string(rows) + " rows");
  }
  KeepAlive();
}

void TSQLFORM::KeepAlive() {
  SetMessageFilter([this](const TMessageRec &msg) { return PassWhileBusy(msg); });
  ProcessPendingEvents();
  SetMessageFilter(nullptr);
}

bool TSQLFORM::PassWhileBusy(const TMessageRec &msg) {
  switch (msg.MsgCode) {
  case EVT_EXPOSE:
  case EVT_SIZE:
  case EVT_POS:
  case EVT_ACTIVATE:
  case EVT_DEACTIVATE:
  case EVT_FREE:
    return true;
  case EVT_KEYDOWN:
    // Only an Escape typed into this form stops its query; one typed elsewhere is dropped.
    if (static_cast<uint16_t>(msg.Param1) == KEY_ESCAPE && !(msg.Param2 & SS_CHAR) &&
        GetParentForm(dynamic_cast<TWIDGET *>(msg.Dest)) == this) {
      // With a result the rows are arriving: stop fetching; else the statement still executes.
      if (ResultSet) {
        ResultSet->RequestStop();
      } else {
        FCancelRequested = true;
        Connection->CancelExecution();
      }
    }
    return false;
  default:
    return false;
  }
}

void TSQLFORM::DoMouseDown(int x, int y, int button, int shift) {
  TGFXFORM::DoMouseDown(x, y, button, shift);
  if (Memo->TOP + Memo->HEIGHT <= y && y <= Grid->TOP) {
    SplitterDragging = true;
    SplitterY = y;
  }
}

void TSQLFORM::DoMouseMove(int x, int y, int buttons, int shift) {
  TGFXFORM::DoMouseMove(x, y, buttons, shift);
  if (!SplitterDragging)
    return;
  int32_t d = y - SplitterY;
  if ((d < 0 && Memo->HEIGHT + d > MIN_PANE_HEIGHT) ||
      (d > 0 && Grid->HEIGHT - d > MIN_PANE_HEIGHT)) {
    Memo->MoveAndResizeBy(0, 0, 0, d);
    // The grid's top follows the memo's bottom, so the gap stays where the pointer is.
    Grid->MoveAndResizeBy(0, d, 0, -d);
  }
  SplitterY = y;
}

void TSQLFORM::DoMouseUp(int x, int y, int button, int shift) {
  TGFXFORM::DoMouseUp(x, y, button, shift);
  SplitterDragging = false;
}

void TSQLFORM::DoClose() {
  Close();
  Release();
}

// --- TDBSELFORM -------------------------------------------------------------------------------

namespace {

// The input row of the selection form at y: its caption label at (10, y) and, below it, the
// widget at (10, y + 20), 200 pixels wide, that stretches with the form.
constexpr int INPUT_X = 10;
constexpr int INPUT_WIDTH = 200;
constexpr TANCHORS INPUT_ANCHORS = anleft | anright | antop;

TWGEDIT *CreateInputEdit(TDBSELFORM *form, int y) {
  TWGEDIT *edit = CreateEdit(form, INPUT_X, y + 20, INPUT_WIDTH, 0);
  edit->SetAnchors(INPUT_ANCHORS);
  return edit;
}

TWGCHOICELIST *CreateInputChoice(TDBSELFORM *form, int y, const TStringList *items) {
  TWGCHOICELIST *choice = CreateChoiceList(form, INPUT_X, y + 20, INPUT_WIDTH, items);
  choice->SetAnchors(INPUT_ANCHORS);
  return choice;
}

} // namespace

TDBSELFORM::TDBSELFORM(TCOMPONENT *owner) : TGFXFORM(owner) {}

void TDBSELFORM::DoAfterCreate() {
  TGFXFORM::DoAfterCreate();
  SetWindowTitle8("Select ODBC database");
  SetDimensions(10, 10, 340, 315);
  FWindowPosition = WINPOS_BY_WINDOW_MANAGER;

  ModeLabel = CreateLabel(this, INPUT_X, 10, "Mode:");
  ModeChoice = CreateInputChoice(this, 10, nullptr);
  ModeChoice->ITEMS()->Add(Str8To16("DataSource Name"));
  ModeChoice->ITEMS()->Add(Str8To16("Driver"));
  ModeChoice->OnChange = [this](TWIDGET *sender) { ModeChange(sender); };

  SourceLabel = CreateLabel(this, INPUT_X, 60, "DSN:       ");
  DriverChoice = CreateInputChoice(this, 60, GetDriverNames().get());
  DriverChoice->SetVisible(false);
  DsnChoice = CreateInputChoice(this, 60, GetDataSourceNames().get());

  ServerLabel = CreateLabel(this, INPUT_X, 110, "Server:");
  ServerEdit = CreateInputEdit(this, 110);
  ServerEdit->SetText(Str8To16("127.0.0.1"));

  DatabaseLabel = CreateLabel(this, INPUT_X, 160, "Database:");
  DatabaseEdit = CreateInputEdit(this, 160);

  UserLabel = CreateLabel(this, INPUT_X, 210, "Username:");
  UserEdit = CreateInputEdit(this, 210);
  UserEdit->SetText(Str8To16("root"));

  PasswordLabel = CreateLabel(this, INPUT_X, 260, "Password:");
  PasswordEdit = CreateInputEdit(this, 260);
  PasswordEdit->FPasswordMode = true;

  ConnectButton =
      CreateButton(this, 230, 30, 90, "Connect", [this](TWIDGET *sender) { ConnectClick(sender); });
  ConnectButton->SetAnchors(anright | antop);
  CancelButton =
      CreateButton(this, 230, 60, 90, "Cancel", [this](TWIDGET *sender) { CancelClick(sender); });
  CancelButton->SetAnchors(anright | antop);

  ModeChange(this);
  SetActiveWidget(DsnChoice);
}

bool TDBSELFORM::DriverMode() const { return ModeChoice->FocusItem() == 2; }

void TDBSELFORM::ModeChange(TWIDGET *) {
  bool driverMode = DriverMode();
  SourceLabel->SetText(Str8To16(driverMode ? "Driver:" : "DSN:"));
  DriverChoice->SetVisible(driverMode);
  bool driverRows = DriverChoice->FVisible;
  for (TWIDGET *w : {static_cast<TWIDGET *>(ServerLabel), static_cast<TWIDGET *>(ServerEdit),
                     static_cast<TWIDGET *>(DatabaseLabel), static_cast<TWIDGET *>(DatabaseEdit)})
    w->SetVisible(driverRows);
  DsnChoice->SetVisible(!driverRows);
}

void TDBSELFORM::ConnectClick(TWIDGET *) { OpenQueryForm(DsnChoice->Text()); }

void TDBSELFORM::CancelClick(TWIDGET *) { HaltProgram(0); }

void TDBSELFORM::ConnectToDataSource(const std::string &name) {
  int index = DsnChoice->ITEMS()->IndexOf(Str8To16(name));
  if (index >= 0)
    DsnChoice->SetFocusItem(index + 1);
  OpenQueryForm(name);
}

void TDBSELFORM::OpenQueryForm(const std::string &dataSource) {
  std::unique_ptr<TSQLDBCONNECTION> connection;
  try {
    connection = std::make_unique<TSQLDBCONNECTION>();
  } catch (const std::exception &error) {
    // Without a connection handle nothing can be reached; the form stays usable for a retry.
    ShowMessageBox(error.what(), "Connect error: ");
    return;
  }
  std::string name;
  if (DriverMode()) {
    name = DatabaseEdit->GetText8();
    connection->DriverConnect(DriverChoice->Text(), ServerEdit->GetText8(), name,
                              UserEdit->GetText8(), PasswordEdit->GetText8(), "");
  } else {
    name = dataSource;
    connection->Connect(name, UserEdit->GetText8(), PasswordEdit->GetText8());
  }
  if (!connection->Connected) {
    ShowMessageBox(connection->LastErrorMessage,
                   "Connect error: " + std::to_string(connection->LastError));
    return;
  }
  TSQLFORM *form = NewWidget<TSQLFORM>(nullptr);
  form->FFetchMemoryLimit = FFetchMemoryLimit;
  form->Connection = std::move(connection);
  form->DatabaseName = name;
  form->Show();
}
