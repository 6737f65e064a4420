// The database selection form: the main form of the program, from which connections are made;
// each connection opens a query form.
#pragma once

#include <string>

#include "app/appsql.h"
#include "db/hostlist.h"

struct TSETTINGS;
class TWGBUTTON;
class TWGCHECKBOX;
class TWGCHOICELIST;
class TWGEDIT;
class TWGLABEL;

// The main form: how to reach a database (a configured data source, or a driver with server,
// database, user name and password), and Connect, which opens a query form per connection.
class TDBSELFORM : public TGFXFORM {
public:
  explicit TDBSELFORM(TCOMPONENT *owner);

  const char *ClassName() const override { return "TDBSELFORM"; }
  void DoAfterCreate() override;

  // Opens a query form on a new connection made from the form's inputs.
  void ConnectClick(TWIDGET *sender);
  // Ends the program (exit code 0), keeping the text of every query window still open.
  void CancelClick(TWIDGET *sender);
  // The window manager's close: ends the program as Cancel does.
  void DoClose() override;
  // Shows the inputs of the chosen mode: data source or driver.
  void ModeChange(TWIDGET *sender);
  // Connects to the named data source as if the user had picked it in data source mode and
  // pressed Connect, whatever mode the form was in.
  void ConnectToDataSource(const std::string &name);
  // The data source list's change: the user name becomes the one the source names (empty when
  // it names none, so that the driver takes its own).
  void DataSourceChange(TWIDGET *sender);

  TWGLABEL *ModeLabel = nullptr;
  TWGLABEL *SourceLabel = nullptr;
  TWGLABEL *ServerLabel = nullptr;
  TWGLABEL *PortLabel = nullptr;
  TWGLABEL *DatabaseLabel = nullptr;
  TWGLABEL *UserLabel = nullptr;
  TWGLABEL *PasswordLabel = nullptr;
  TWGCHOICELIST *ModeChoice = nullptr;
  TWGCHOICELIST *DriverChoice = nullptr;
  TWGCHOICELIST *DsnChoice = nullptr;
  TWGEDIT *ServerEdit = nullptr;
  // Driver mode's port, beside the server; empty for the driver's default (or the port of a
  // "host:port" server).
  TWGEDIT *PortEdit = nullptr;
  TWGEDIT *DatabaseEdit = nullptr;
  TWGEDIT *UserEdit = nullptr;
  TWGEDIT *PasswordEdit = nullptr;
  // Whether the query window starts in manual commit: shows what is remembered for the chosen
  // source, and is remembered for it at the next connect that succeeds.
  TWGCHECKBOX *ManualCommitCheck = nullptr;
  // Driver mode's role asked of the server (ServerRoleCaption's texts, in TSERVERROLE's order),
  // and in both modes the statement timeout of the window, in seconds (empty or 0 for none),
  // remembered per data source.
  TWGLABEL *RoleLabel = nullptr;
  TWGCHOICELIST *RoleChoice = nullptr;
  TWGLABEL *TimeoutLabel = nullptr;
  TWGEDIT *TimeoutEdit = nullptr;
  TWGBUTTON *ConnectButton = nullptr;
  TWGBUTTON *CancelButton = nullptr;
  // Handed to every query form (see TSQLFORM::FFetchMemoryLimit).
  size_t FFetchMemoryLimit = 0;
  // A file to open into the next query window, once (the command line's --open).
  std::string FOpenAtStart;

private:
  bool DriverMode() const;
  // The chosen source's name for its own settings (see ConnectionSourceKey).
  std::string SourceKey(const std::string &dataSource) const;
  // The manual commit check box shows what is remembered for the chosen source.
  void ShowRememberedCommitMode();
  // Places the rows and the buttons from the widgets' heights and the texts' widths, so that a
  // larger font (a higher Xft.dpi) makes the form larger instead of crowding it; at the normal
  // size rows are 50 pixels apart, a caption 20 above its input.
  void LayOut();
  // The chosen role, and the timeout field's seconds (0 for none or no number).
  TSERVERROLE ChosenRole() const;
  int ChosenTimeout() const;
  // The timeout field shows the one remembered for the source.
  void ShowRememberedTimeout(const TSETTINGS &settings, const std::string &source);
  // Preselects the stored connection, when its source or driver is still there.
  void ApplySettings(const TSETTINGS &settings);
  // Stores the mode, the source or driver with server and database, and the user (never the
  // password) of a connection that succeeded.
  void RememberConnection(const std::string &dataSource);
  TFILEPROBLEMS FFileProblems;
  // Connect with the form's inputs, in data source mode to the given source.
  void OpenQueryForm(const std::string &dataSource);
  // Runs connect as the session's job while the title says so and the windows stay alive; true once
  // it returned, false when Escape ended the wait (a connect cannot be cancelled: the connection is
  // freed when it returns).
  bool ConnectInBackground(TSQLSESSION &session, TSQLSESSION::TWORK connect);
};

// The one selection form of the program.
extern TDBSELFORM *DbSelForm;
