#include "app/selectform.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "app/sessionwait.h"
#include "app/settings.h"
#include "app/userfiles.h"
#include "core/halt.h"
#include "core/stringlist.h"
#include "core/text16.h"
#include "db/odbcconn.h"
#include "db/sqlconvert.h"
#include "db/sqlsession.h"
#include "dialogs/gfxdialogs.h"
#include "display/keycodes.h"
#include "draw/gfxstyle.h"
#include "widgets/wgbutton.h"
#include "widgets/wgcheckbox.h"
#include "widgets/wgchoicelist.h"
#include "widgets/wgedit.h"
#include "widgets/wglabel.h"

TDBSELFORM *DbSelForm = nullptr;

namespace {

// The input row of the selection form at y: its caption label at (10, y) and, below it, the
// widget at (10, y + 20), 200 pixels wide, that stretches with the form.
constexpr int INPUT_X = 10;
constexpr int INPUT_WIDTH = 200;
constexpr TANCHORS INPUT_ANCHORS = anleft | anright | antop;

// The server's row shares its line with the port: the server stretches, the port keeps its width
// at the row's right end.
constexpr int PORT_WIDTH = 60;
constexpr int PORT_X = INPUT_X + INPUT_WIDTH - PORT_WIDTH;
constexpr int PORT_GAP = 10;

TWGEDIT *CreateInputEdit(TDBSELFORM *form, int y, int width = INPUT_WIDTH) {
  TWGEDIT *edit = CreateEdit(form, INPUT_X, y + 20, width, 0);
  edit->SetAnchors(INPUT_ANCHORS);
  return edit;
}

TWGCHOICELIST *CreateInputChoice(TDBSELFORM *form, int y, const TStringList *items) {
  TWGCHOICELIST *choice = CreateChoiceList(form, INPUT_X, y + 20, INPUT_WIDTH, items);
  choice->SetAnchors(INPUT_ANCHORS);
  return choice;
}

// The least distances of the layout at the normal size: between rows, from a caption to its
// input, between the buttons' tops, from the inputs to the buttons and around the form.
constexpr int ROW_PITCH = 50, CAPTION_STEP = 20, BUTTON_STEP = 30, BUTTON_GAP = 20;
constexpr int BUTTON_WIDTH = 90, BUTTON_PADDING = 24, BOTTOM_MARGIN = 13, GAP = 4;

int CaptionWidth(const TWGLABEL *label) { return TextWidth(label->FFont.get(), label->TEXT); }

} // namespace

TDBSELFORM::TDBSELFORM(TCOMPONENT *owner) : TGFXFORM(owner) {}

void TDBSELFORM::DoAfterCreate() {
  TGFXFORM::DoAfterCreate();
  SetWindowTitle8("Select ODBC database");
  SetDimensions(10, 10, 340, 415);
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
  ServerEdit = CreateInputEdit(this, 110, INPUT_WIDTH - PORT_WIDTH - PORT_GAP);
  ServerEdit->SetText(Str8To16("127.0.0.1"));
  PortLabel = CreateLabel(this, PORT_X, 110, "Port:");
  PortLabel->SetAnchors(anright | antop);
  PortEdit = CreateEdit(this, PORT_X, 130, PORT_WIDTH, 0);
  PortEdit->SetAnchors(anright | antop);

  DatabaseLabel = CreateLabel(this, INPUT_X, 160, "Database:");
  DatabaseEdit = CreateInputEdit(this, 160);

  // The data source's own user, or none: an empty user name leaves the choice to the driver.
  UserLabel = CreateLabel(this, INPUT_X, 210, "Username:");
  UserEdit = CreateInputEdit(this, 210);

  PasswordLabel = CreateLabel(this, INPUT_X, 260, "Password:");
  PasswordEdit = CreateInputEdit(this, 260);
  PasswordEdit->FPasswordMode = true;

  RoleLabel = CreateLabel(this, INPUT_X, 310, "Role:");
  RoleChoice = CreateInputChoice(this, 310, nullptr);
  for (TSERVERROLE role : {srAny, srPrimary, srStandby, srPreferStandby})
    RoleChoice->ITEMS()->Add(Str8To16(ServerRoleCaption(role)));
  RoleChoice->SetFocusItem(1);

  TimeoutLabel = CreateLabel(this, INPUT_X, 360, "Statement timeout (s):");
  TimeoutEdit = CreateInputEdit(this, 360);

  ConnectButton =
      CreateButton(this, 230, 30, 90, "Connect", [this](TWIDGET *sender) { ConnectClick(sender); });
  ConnectButton->SetAnchors(anright | antop);
  ConnectButton->FDefault = true;
  CancelButton =
      CreateButton(this, 230, 60, 90, "Cancel", [this](TWIDGET *sender) { CancelClick(sender); });
  CancelButton->SetAnchors(anright | antop);
  ManualCommitCheck = CreateCheckBox(this, 230, 95, "Manual commit");
  ManualCommitCheck->SetAnchors(anright | antop);

  LayOut();

  // Return in a field presses Connect, Escape anywhere presses Cancel.
  OnKeyPress = [this](TWIDGET *, uint16_t &key, uint16_t &shift, bool &consumed) {
    if (shift & SS_CHAR)
      return;
    if (key == KEY_RETURN && dynamic_cast<TWGEDIT *>(FActiveWidget)) {
      consumed = true;
      ConnectClick(this);
    } else if (key == KEY_ESCAPE) {
      consumed = true;
      CancelClick(this);
    }
  };
  DsnChoice->OnChange = [this](TWIDGET *sender) { DataSourceChange(sender); };
  DriverChoice->OnChange = [this](TWIDGET *) { ShowRememberedCommitMode(); };
  ModeChange(this);
  DataSourceChange(this);
  SetActiveWidget(DsnChoice);
  std::string error;
  const TSETTINGS settings = LoadSettings(SettingsPath(), error);
  // Before any window is on screen: every form is painted in the theme's colours.
  GetStyle()->SetTheme(settings.Theme == "dark" ? TTHEME::Dark : TTHEME::Light);
  ApplySettings(settings);
  if (!error.empty())
    FFileProblems.Report("The settings could not be read:\r" + error);
}

void TDBSELFORM::LayOut() {
  const int captionStep = std::max(CAPTION_STEP, ModeLabel->HEIGHT + GAP);
  int inputHeight = 0;
  for (const TWIDGET *w : {static_cast<TWIDGET *>(ModeChoice), static_cast<TWIDGET *>(DsnChoice),
                           static_cast<TWIDGET *>(ServerEdit)})
    inputHeight = std::max(inputHeight, w->HEIGHT);
  const int pitch = std::max(ROW_PITCH, captionStep + inputHeight + 2 * GAP);
  // The port as wide as five digits and the field's frame.
  const int portWidth =
      std::max(PORT_WIDTH, TextWidth(PortEdit->FFont.get(), Str8To16("99999")) + 12);
  int inputWidth = INPUT_WIDTH;
  for (const TWGLABEL *label :
       {ModeLabel, SourceLabel, DatabaseLabel, UserLabel, PasswordLabel, RoleLabel, TimeoutLabel})
    inputWidth = std::max(inputWidth, CaptionWidth(label));
  inputWidth = std::max(inputWidth, CaptionWidth(ServerLabel) + PORT_GAP + portWidth);
  auto place = [&](int row, TWGLABEL *label, TWIDGET *input, int x, int width) {
    const int y = INPUT_X + row * pitch;
    label->LEFT = x;
    label->TOP = y;
    label->WIDTH = std::max(label->WIDTH, CaptionWidth(label));
    input->SetDimensions(x, y + captionStep, width, input->HEIGHT);
  };
  place(0, ModeLabel, ModeChoice, INPUT_X, inputWidth);
  place(1, SourceLabel, DsnChoice, INPUT_X, inputWidth);
  DriverChoice->SetDimensions(INPUT_X, DsnChoice->TOP, inputWidth, DriverChoice->HEIGHT);
  place(2, ServerLabel, ServerEdit, INPUT_X, inputWidth - portWidth - PORT_GAP);
  place(2, PortLabel, PortEdit, INPUT_X + inputWidth - portWidth, portWidth);
  place(3, DatabaseLabel, DatabaseEdit, INPUT_X, inputWidth);
  place(4, UserLabel, UserEdit, INPUT_X, inputWidth);
  place(5, PasswordLabel, PasswordEdit, INPUT_X, inputWidth);
  place(6, RoleLabel, RoleChoice, INPUT_X, inputWidth);
  place(7, TimeoutLabel, TimeoutEdit, INPUT_X, inputWidth);
  const int buttonX = INPUT_X + inputWidth + BUTTON_GAP;
  int buttonWidth = BUTTON_WIDTH;
  for (const TWGBUTTON *b : {ConnectButton, CancelButton})
    buttonWidth = std::max(buttonWidth, TextWidth(b->FFont.get(), b->TEXT) + BUTTON_PADDING);
  const int buttonStep = std::max(BUTTON_STEP, ConnectButton->HEIGHT + GAP);
  ConnectButton->SetDimensions(buttonX, ModeChoice->TOP, buttonWidth, ConnectButton->HEIGHT);
  CancelButton->SetDimensions(buttonX, ModeChoice->TOP + buttonStep, buttonWidth,
                              CancelButton->HEIGHT);
  // The check box under the buttons, ending where they end when it is wider than they are (into
  // their margin, never onto the inputs); the form grows only where it still does not fit.
  int width = buttonX + buttonWidth + BUTTON_GAP;
  ManualCommitCheck->LEFT = std::max(INPUT_X + inputWidth + GAP,
                                     std::min(buttonX, width - GAP - ManualCommitCheck->WIDTH));
  ManualCommitCheck->TOP = CancelButton->TOP + buttonStep + GAP;
  width = std::max(width, ManualCommitCheck->LEFT + ManualCommitCheck->WIDTH + GAP);
  SetDimensions(LEFT, TOP, width,
                std::max(315, TimeoutEdit->TOP + TimeoutEdit->HEIGHT + BOTTOM_MARGIN));
}

void TDBSELFORM::DataSourceChange(TWIDGET *) {
  UserEdit->SetText8(DataSourceUser(DsnChoice->Text()));
  ShowRememberedCommitMode();
  std::string error;
  ShowRememberedTimeout(LoadSettings(SettingsPath(), error), SourceKey(DsnChoice->Text()));
}

std::string TDBSELFORM::SourceKey(const std::string &dataSource) const {
  return ConnectionSourceKey(DriverMode(), dataSource, DriverChoice->Text(), ServerEdit->GetText8(),
                             PortEdit->GetText8(), DatabaseEdit->GetText8());
}

void TDBSELFORM::ShowRememberedCommitMode() {
  std::string error;
  ManualCommitCheck->SetChecked(
      ManualCommitFor(LoadSettings(SettingsPath(), error), SourceKey(DsnChoice->Text())));
}

void TDBSELFORM::ShowRememberedTimeout(const TSETTINGS &settings, const std::string &source) {
  const auto found = settings.Timeouts.find(source);
  TimeoutEdit->SetText8(found == settings.Timeouts.end() ? "" : std::to_string(found->second));
}

TSERVERROLE TDBSELFORM::ChosenRole() const {
  return static_cast<TSERVERROLE>(std::max(RoleChoice->FocusItem() - 1, 0));
}

int TDBSELFORM::ChosenTimeout() const { return std::max(TextToInt(TimeoutEdit->GetText8(), 0), 0); }

void TDBSELFORM::ApplySettings(const TSETTINGS &settings) {
  auto pick = [](TWGCHOICELIST *choice, const std::string &name) {
    const int index = choice->ITEMS()->IndexOf(Str8To16(name));
    if (index >= 0)
      choice->SetFocusItem(index + 1);
    return index >= 0;
  };
  // A stored source or driver that is no longer configured is passed over.
  if (settings.DriverMode ? !pick(DriverChoice, settings.Driver)
                          : !pick(DsnChoice, settings.DataSource))
    return;
  ModeChoice->SetFocusItem(settings.DriverMode ? 2 : 1);
  ModeChange(this);
  if (settings.DriverMode) {
    ServerEdit->SetText8(settings.Server);
    PortEdit->SetText8(settings.Port);
    DatabaseEdit->SetText8(settings.Database);
    TSERVERROLE role = srAny;
    RoleFromWord(settings.Role, role);
    RoleChoice->SetFocusItem(role + 1);
    ShowRememberedTimeout(settings, SourceKey(""));
  } else {
    DataSourceChange(this);
  }
  // The user name the last connection gave; a source's own user when it gave none.
  if (settings.DriverMode || !settings.User.empty())
    UserEdit->SetText8(settings.User);
  ShowRememberedCommitMode();
}

void TDBSELFORM::RememberConnection(const std::string &dataSource) {
  // The form is on screen by now: a problem met when it was made is shown first.
  FFileProblems.Ready();
  std::string error;
  TSETTINGS settings = LoadSettings(SettingsPath(), error);
  settings.DriverMode = DriverMode();
  settings.DataSource = settings.DriverMode ? "" : dataSource;
  settings.Driver = settings.DriverMode ? DriverChoice->Text() : "";
  settings.Server = settings.DriverMode ? ServerEdit->GetText8() : "";
  settings.Port = settings.DriverMode ? PortEdit->GetText8() : "";
  settings.Database = settings.DriverMode ? DatabaseEdit->GetText8() : "";
  settings.User = UserEdit->GetText8();
  SetManualCommitFor(settings, SourceKey(dataSource), ManualCommitCheck->FChecked);
  settings.Role = settings.DriverMode ? ServerRoleWord(ChosenRole()) : "";
  if (ChosenTimeout() > 0)
    settings.Timeouts[SourceKey(dataSource)] = ChosenTimeout();
  else
    settings.Timeouts.erase(SourceKey(dataSource));
  if (!SaveSettings(SettingsPath(), settings, error))
    FFileProblems.Report("The connection could not be remembered for the next start:\r" + error);
}

bool TDBSELFORM::DriverMode() const { return ModeChoice->FocusItem() == 2; }

void TDBSELFORM::ModeChange(TWIDGET *) {
  bool driverMode = DriverMode();
  SourceLabel->SetText(Str8To16(driverMode ? "Driver:" : "DSN:"));
  DriverChoice->SetVisible(driverMode);
  bool driverRows = DriverChoice->FVisible;
  for (TWIDGET *w : {static_cast<TWIDGET *>(ServerLabel), static_cast<TWIDGET *>(ServerEdit),
                     static_cast<TWIDGET *>(PortLabel), static_cast<TWIDGET *>(PortEdit),
                     static_cast<TWIDGET *>(DatabaseLabel), static_cast<TWIDGET *>(DatabaseEdit),
                     static_cast<TWIDGET *>(RoleLabel), static_cast<TWIDGET *>(RoleChoice)})
    w->SetVisible(driverRows);
  DsnChoice->SetVisible(!driverRows);
  ShowRememberedCommitMode();
}

void TDBSELFORM::ConnectClick(TWIDGET *) { OpenQueryForm(DsnChoice->Text()); }

void TDBSELFORM::CancelClick(TWIDGET *) {
  if (!SettleEveryTransaction())
    return;
  KeepEveryEditorText();
  HaltProgram(0);
}

void TDBSELFORM::DoClose() {
  if (!SettleEveryTransaction())
    return;
  KeepEveryEditorText();
  TGFXFORM::DoClose();
}

void TDBSELFORM::ConnectToDataSource(const std::string &name) {
  // The remembered connection may have been by driver, or to another source with its user.
  if (DriverMode() || DsnChoice->Text() != name) {
    ModeChoice->SetFocusItem(1);
    ModeChange(this);
    int index = DsnChoice->ITEMS()->IndexOf(Str8To16(name));
    if (index >= 0)
      DsnChoice->SetFocusItem(index + 1);
    UserEdit->SetText8(DataSourceUser(name));
    ShowRememberedCommitMode();
  }
  OpenQueryForm(name);
}

void TDBSELFORM::OpenQueryForm(const std::string &dataSource) {
  std::unique_ptr<TSQLSESSION> session;
  try {
    session = NewSession(std::make_unique<TSQLDBCONNECTION>());
  } catch (const std::exception &error) {
    // Without a connection handle nothing can be reached; the form stays usable for a retry.
    ShowMessageBox(error.what(), "Connect error: ");
    return;
  }
  std::string name = DriverMode() ? DatabaseEdit->GetText8() : dataSource;
  TSQLSESSION::TWORK connect;
  if (DriverMode())
    connect = [driver = DriverChoice->Text(), server = ServerEdit->GetText8(),
               port = PortEdit->GetText8(), name, user = UserEdit->GetText8(),
               password = PasswordEdit->GetText8(), role = ChosenRole()](TSQLDBCONNECTION &c) {
      c.Role = role;
      c.DriverConnect(driver, server, name, user, password, "", port);
    };
  else
    connect = [name, user = UserEdit->GetText8(), password = PasswordEdit->GetText8()](
                  TSQLDBCONNECTION &c) { c.Connect(name, user, password); };
  // A window starts in auto-commit unless manual commit is chosen for its source.
  if (ManualCommitCheck->FChecked)
    connect = [connect = std::move(connect)](TSQLDBCONNECTION &c) {
      connect(c);
      if (c.Connected)
        c.SetAutoCommit(false);
    };
  try {
    if (!ConnectInBackground(*session, std::move(connect)))
      return;
  } catch (const std::exception &error) {
    ShowMessageBox(error.what(), "Connect error: ");
    return;
  }
  const TSQLDBCONNECTION &connection = session->Connection();
  if (!connection.Connected) {
    const std::string tried =
        DriverMode() ? "Driver: " + DriverChoice->Text() : "Data source: " + dataSource;
    ShowMessageBox(tried + "\r" + connection.LastErrorMessage,
                   "Connect error: " + std::to_string(connection.LastError));
    return;
  }
  RememberConnection(dataSource);
  // Set while no job runs: the worker reads it when it makes the next statement.
  session->Connection().QueryTimeout = ChosenTimeout();
  TSQLFORM *form = NewWidget<TSQLFORM>(nullptr);
  form->FFetchMemoryLimit = FFetchMemoryLimit;
  form->Session = std::move(session);
  form->TakeCommitMode();
  form->DatabaseName = name;
  form->ShowConnection(DriverMode() ? DriverChoice->Text() : dataSource,
                       DriverMode() ? ServerEdit->GetText8() : "", DriverMode() ? name : "",
                       UserEdit->GetText8());
  // Windows on different databases are told apart by their titles from the start.
  form->SetConnectionName(DriverMode() ? ServerEdit->GetText8() + "/" + name : dataSource);
  form->ShowServerPlace();
  form->RestoreEditorText();
  form->Show();
  form->ShowFileProblems();
  if (!FOpenAtStart.empty())
    form->LoadSqlFile(std::exchange(FOpenAtStart, ""));
}

bool TDBSELFORM::ConnectInBackground(TSQLSESSION &session, TSQLSESSION::TWORK connect) {
  // The title keeps its start, which is how scripts and window rules find the form.
  SetWindowTitle8("Select ODBC database - connecting...");
  TSESSIONWAIT wait;
  wait.Form = this;
  // A connect cannot be cancelled: Escape gives up at once, and the session, freed, ends the
  // connection when the driver returns.
  wait.GiveUpAfter = std::chrono::steady_clock::duration::zero();
  bool returned;
  try {
    returned = RunAndWait(session, std::move(connect), wait);
  } catch (...) {
    SetWindowTitle8("Select ODBC database");
    throw;
  }
  SetWindowTitle8("Select ODBC database");
  return returned;
}
