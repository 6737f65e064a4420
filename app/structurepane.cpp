#include "app/structurepane.h"
#include "core/stringlist.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <iterator>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>

#include "app/appsql.h"
#include "core/sqlsplit.h"
#include "core/text16.h"
#include "db/odbcconn.h"
#include "db/sqlresult.h"
#include "db/sqlsession.h"
#include "display/keycodes.h"
#include "widgets/wgcompletion.h"
#include "widgets/wgedit.h"
#include "widgets/wglabel.h"
#include "widgets/wgmemo.h"
#include "widgets/wgtreelist.h"

namespace {

// F5 (its X keysym) reloads the pane.
constexpr uint16_t KEY_RELOAD = 0xFFC2;

// Most candidates the completion offers.
constexpr size_t MAX_CANDIDATES = 500;

bool StartsWithNoCase(const std::string &text, const std::string &prefix) {
  return text.size() >= prefix.size() &&
         AsciiLower(text.substr(0, prefix.size())) == AsciiLower(prefix);
}

bool IsIdentifierChar(uint16_t c) {
  return c == '_' || c == '$' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
         (c >= 'A' && c <= 'Z') || c >= 0x80;
}

bool IsQuote(uint16_t c) { return c == '"' || c == '`'; }

// The column's type as the list shows it: its size where the type takes one, and whether it
// takes NULL.
std::string TypeText(const TCATALOGCOLUMN &column) {
  std::string text = column.TypeName;
  const std::string type = AsciiLower(column.TypeName);
  const bool sized =
      type.find("char") != std::string::npos || type.find("binary") != std::string::npos;
  const bool exact =
      type.find("decimal") != std::string::npos || type.find("numeric") != std::string::npos;
  if (column.Size && (sized || exact) && type.find('(') == std::string::npos) {
    text += "(" + std::to_string(*column.Size);
    if (exact && column.DecimalDigits)
      text += "," + std::to_string(*column.DecimalDigits);
    text += ")";
  }
  return column.Nullable ? text : text + " not null";
}

// The schemas and databases of the servers' own bookkeeping, listed last and closed.
bool IsSystemGroup(const std::string &name) {
  static const char *const system[] = {"information_schema", "pg_catalog", "mysql",
                                       "performance_schema", "sys"};
  const std::string lower = AsciiLower(name);
  return std::any_of(std::begin(system), std::end(system),
                     [&](const char *s) { return lower == s; });
}

// The group a bare name of the connection reaches first: the first schema of the search path
// that has tables, or the connection's database where the driver lists databases.
std::optional<std::string> OwnGroup(const std::vector<TCATALOGTABLE> &tables,
                                    const TSQLDIALECT &dialect, bool schemas) {
  if (!schemas)
    return dialect.Database.empty() ? std::nullopt : std::optional<std::string>(dialect.Database);
  for (const std::string &schema : dialect.SearchPath)
    if (std::any_of(tables.begin(), tables.end(),
                    [&](const TCATALOGTABLE &t) { return t.Schema == schema; }))
      return schema;
  return std::nullopt;
}

// The tree of the table list: under a node per schema where the driver reports schemas, or per
// catalog where it has no schemas and lists several catalogs (MariaDB's databases), the tables by
// name, each one able to open to its columns. The connection's own schema or database comes
// first and open, the system ones last and closed, the others between them in order. Made on the
// job's thread: it is the bulk of the work for a large database.
std::vector<TTREENODE> TableNodes(std::vector<TCATALOGTABLE> &tables, const TSQLDIALECT &dialect) {
  const bool schemas = std::any_of(tables.begin(), tables.end(),
                                   [](const TCATALOGTABLE &t) { return t.Schema.has_value(); });
  const bool catalogs =
      !schemas && std::any_of(tables.begin(), tables.end(), [&](const TCATALOGTABLE &t) {
        return t.Catalog != tables.front().Catalog;
      });
  auto group = [&](const TCATALOGTABLE &t) {
    return schemas ? t.Schema : catalogs ? t.Catalog : std::nullopt;
  };
  const std::optional<std::string> own = OwnGroup(tables, dialect, schemas);
  auto rank = [&](const std::optional<std::string> &g) {
    return g && g == own ? 0 : g && IsSystemGroup(*g) ? 2 : 1;
  };
  auto key = [&](const TCATALOGTABLE &t) {
    const std::optional<std::string> g = group(t);
    return std::make_tuple(rank(g), g, AsciiLower(t.Name));
  };
  std::stable_sort(tables.begin(), tables.end(),
                   [&](const TCATALOGTABLE &a, const TCATALOGTABLE &b) { return key(a) < key(b); });
  std::vector<TTREENODE> nodes;
  nodes.reserve(tables.size() + 16);
  for (size_t i = 0; i < tables.size(); ++i) {
    const TCATALOGTABLE &table = tables[i];
    if ((schemas || catalogs) && (i == 0 || group(table) != group(tables[i - 1]))) {
      TTREENODE node;
      // A table without a schema, where others have one, is shown as such, not dropped.
      node.Text = Str8To16(group(table).value_or(schemas ? "(no schema)" : "(no catalog)"));
      node.CanOpen = true;
      node.Open = rank(group(table)) != 2;
      node.Data = -1;
      nodes.push_back(std::move(node));
    }
    TTREENODE node;
    node.Text = Str8To16(table.Name);
    if (table.Type != "TABLE")
      node.Detail = Str8To16(AsciiLower(table.Type));
    node.Level = schemas || catalogs ? 1 : 0;
    node.CanOpen = node.Filtered = true;
    node.Data = static_cast<intptr_t>(i);
    nodes.push_back(std::move(node));
  }
  return nodes;
}

// The text cut to the width with "…" at its end, or whole where it fits.
Text16 FittedText(const TGFXFONT *font, const Text16 &text, int width) {
  if (!font || TextWidth(font, text) <= width)
    return text;
  const Text16 mark = Str8To16("^8230");
  const int room = width - TextWidth(font, mark);
  int n = 0;
  for (int64_t x = 0; n < Length16(text);) {
    const int step = font->Advance(text, n + 1, x);
    if (x + step > room)
      break;
    x += step;
    ++n;
  }
  if (n > 0 && IsPairTail16(text, n + 1))
    --n;
  return Copy16(text, 1, n) + mark;
}

std::vector<TTREENODE> ColumnNodes(const std::vector<TCATALOGCOLUMN> &columns) {
  std::vector<TTREENODE> nodes;
  for (const TCATALOGCOLUMN &column : columns) {
    TTREENODE node;
    node.Text = Str8To16(column.Name);
    node.Detail = Str8To16(TypeText(column));
    node.Marked = column.KeySequence > 0;
    node.Data = -1;
    nodes.push_back(std::move(node));
  }
  return nodes;
}

TTREENODE NoteNode(const std::string &text) {
  TTREENODE node;
  node.Text = Str8To16(text);
  node.Data = -1;
  return node;
}

// The tokens of a statement that its FROM clause is made of: names (quoted ones without their
// quotes), and every other character that is not blank on its own.
struct TTOKEN {
  std::string Text;
  bool Name = false;
  bool Quoted = false;
};

std::vector<TTOKEN> Tokens(const std::string &sql) {
  std::vector<TTOKEN> tokens;
  for (size_t i = 0; i < sql.size();) {
    const char c = sql[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
    } else if (c == '\'') {
      i = sql.find('\'', i + 1);
      i = i == std::string::npos ? sql.size() : i + 1;
    } else if (c == '"' || c == '`') {
      TTOKEN token{"", true, true};
      for (++i; i < sql.size(); ++i) {
        if (sql[i] == c && (i + 1 >= sql.size() || sql[i + 1] != c))
          break;
        if (sql[i] == c)
          ++i;
        token.Text += sql[i];
      }
      ++i;
      tokens.push_back(std::move(token));
    } else if (IsIdentifierChar(static_cast<unsigned char>(c)) || c == '^') {
      TTOKEN token{"", true, false};
      while (i < sql.size() &&
             (IsIdentifierChar(static_cast<unsigned char>(sql[i])) || sql[i] == '^'))
        token.Text += sql[i++];
      tokens.push_back(std::move(token));
    } else {
      tokens.push_back({std::string(1, c), false, false});
      ++i;
    }
  }
  return tokens;
}

bool IsWord(const TTOKEN &token, std::initializer_list<const char *> words) {
  if (!token.Name || token.Quoted)
    return false;
  const std::string lower = AsciiLower(token.Text);
  return std::any_of(words.begin(), words.end(), [&](const char *w) { return lower == w; });
}

// The words that end a table reference of a FROM clause, which are therefore no alias.
bool EndsReference(const TTOKEN &token) {
  return IsWord(token, {"where", "group",   "order", "having", "limit", "union",  "on",
                        "using", "join",    "inner", "left",   "right", "full",   "outer",
                        "cross", "natural", "set",   "window", "fetch", "offset", "for"});
}

} // namespace

struct TSTRUCTUREPANE::TJOB {
  // The session's connection, on its worker while the job runs.
  TSQLDBCONNECTION *Connection = nullptr;
  std::atomic<bool> Stopped = false;
  int Generation = 0;

  bool Failed = false;
  int32_t NativeError = 0;
  std::string Message;
  std::exception_ptr Error;

  TSQLDIALECT Dialect;
  std::vector<TCATALOGTABLE> Tables;
  std::vector<TTREENODE> Nodes;
  std::vector<TCATALOGCOLUMN> Columns;

  // Fetches the result on the connection, where a stop can reach it; false (and the error kept)
  // when the catalog call or its fetch failed.
  bool Fetch(std::unique_ptr<TSQLRESULT> &result) {
    if (result)
      Connection->FetchAll(*result);
    if (result && !result->FetchFailed())
      return true;
    Failed = true;
    NativeError = result ? result->FetchError().NativeError : Connection->LastError;
    Message = result ? result->FetchError().Message : Connection->LastErrorMessage;
    return false;
  }
};

TSTRUCTUREPANE::TSTRUCTUREPANE(TCOMPONENT *owner, TSQLFORM *form) : TWIDGET(owner), FForm(form) {}

// The form ends its session before its widgets go: no job's end reaches a freed pane.
TSTRUCTUREPANE::~TSTRUCTUREPANE() = default;

void TSTRUCTUREPANE::DoAfterCreate() {
  TWIDGET::DoAfterCreate();
  WIDTH = 200;
  HEIGHT = 200;
  // A click into the filter or the list passes the focus down through the pane.
  FFocusable = true;
  FilterEdit = CreateEdit(this, 0, 0, WIDTH, 0);
  FilterEdit->SetAnchors(anleft | anright | antop);
  FilterEdit->OnChange = [this](TWIDGET *) { FilterChanged(); };
  Status = CreateLabel(this, 2, 0, "");
  Status->WIDTH = WIDTH - 4;
  Status->TOP = HEIGHT - Status->HEIGHT;
  Status->SetAnchors(anleft | anright | anbottom);
  Tree = NewWidget<TWGTREELIST>(this);
  Tree->SetDimensions(0, FilterEdit->HEIGHT + 2, WIDTH, Status->TOP - FilterEdit->HEIGHT - 4);
  Tree->SetAnchors(anleft | anright | antop | anbottom);
  Tree->OnOpen = [this](TWGTREELIST *, int32_t node) {
    const int32_t table = static_cast<int32_t>(Tree->Nodes()[node].Data);
    if (table < 0 || FColumns.count(table))
      return;
    Tree->SetChildren(node, {NoteNode("reading...")});
    LoadColumns(table, nullptr);
  };
  Tree->OnActivate = [this](TWGTREELIST *, int32_t) {
    if (const int32_t table = FocusedTable(); table >= 0)
      InsertName(table);
  };
  FPopup.reset(NewWidget<TCOMPLETIONPOPUP>(nullptr));
}

void TSTRUCTUREPANE::DoKeyDown(uint16_t &key, uint16_t &shift, bool &consumed) {
  if (!(shift & SS_CHAR)) {
    if (key == KEY_RELOAD) {
      consumed = true;
      Load(true);
      return;
    }
    if (key == KEY_ESCAPE && FJob) {
      consumed = true;
      Stop();
      return;
    }
    if (key == KEY_RETURN && (shift & SS_CONTROL) && FocusedTable() >= 0) {
      consumed = true;
      RunFirstRows(FocusedTable());
      return;
    }
  }
  TWIDGET::DoKeyDown(key, shift, consumed);
}

std::string TSTRUCTUREPANE::StatusText() const { return FStatus; }

bool TSTRUCTUREPANE::StatusCut() const { return Status->TEXT != Str8To16(FStatus); }

void TSTRUCTUREPANE::DoShow() {
  // Sized by its form while it had no window: the filter on top, the status line at the bottom
  // and the tree between them take the pane's whole width and height.
  FilterEdit->SetDimensions(0, 0, WIDTH, FilterEdit->HEIGHT);
  Status->SetDimensions(2, HEIGHT - Status->HEIGHT, WIDTH - 4, Status->HEIGHT);
  Tree->SetDimensions(0, FilterEdit->HEIGHT + 2, WIDTH, Status->TOP - FilterEdit->HEIGHT - 4);
  FitStatus();
  TWIDGET::DoShow();
}

void TSTRUCTUREPANE::DoResize(int dw, int dh) {
  TWIDGET::DoResize(dw, dh);
  FitStatus();
}

void TSTRUCTUREPANE::FitStatus() {
  Status->SetText(FittedText(Status->FFont.get(), Str8To16(FStatus), Status->WIDTH));
}

void TSTRUCTUREPANE::FilterChanged() {
  const std::string filter = FilterEdit->GetText8();
  Tree->SetFilter(filter);
  if (!FTablesRead || FJob)
    return;
  if (!filter.empty() && !Tree->AnyMatch())
    ShowStatus("No table matches '" + filter + "'");
  else
    ShowStatus(TablesStatus());
}

std::string TSTRUCTUREPANE::TablesStatus() const {
  return std::to_string(FTables.size()) + " tables and views";
}

void TSTRUCTUREPANE::ShowStatus(const std::string &text) {
  FStatus = text;
  FitStatus();
  // Echoed as a diagnostic line, as the query form echoes its steps.
  std::printf("catalog: %s\n", text.c_str());
  std::fflush(stdout);
}

void TSTRUCTUREPANE::ShowError(const TJOB &job) {
  if (job.Stopped) {
    ShowStatus("Stopped");
    return;
  }
  if (job.Error) {
    try {
      std::rethrow_exception(job.Error);
    } catch (const std::exception &error) {
      ShowStatus(std::string("Catalog error: ") + error.what());
    }
    return;
  }
  ShowStatus("Catalog error " + std::to_string(job.NativeError) + ": " + job.Message);
}

bool TSTRUCTUREPANE::StartJob(std::function<void(TJOB &)> work, std::function<void(TJOB &)> done) {
  TSQLSESSION &session = FForm->OwnSession();
  if (FJob || session.Busy()) {
    ShowStatus("Connection busy");
    return false;
  }
  auto job = std::make_shared<TJOB>();
  FJob = job;
  session.Run(
      [job, work = std::move(work)](TSQLDBCONNECTION &connection) {
        job->Connection = &connection;
        work(*job);
      },
      [this, job, done = std::move(done)](std::exception_ptr error) {
        job->Error = error;
        FJob.reset();
        done(*job);
        // Work that waited for the connection; what is still waiting after it waits for the
        // next job.
        std::vector<std::function<void()>> waiting;
        waiting.swap(FWaiting);
        for (auto &next : waiting)
          next();
      });
  return true;
}

void TSTRUCTUREPANE::Stop() {
  if (!FJob)
    return;
  FJob->Stopped = true;
  FForm->OwnSession().Cancel();
  ShowStatus("Stopping...");
}

void TSTRUCTUREPANE::Load(bool reload) {
  if (FJob) {
    if (reload)
      FWaiting.push_back([this] { Load(true); });
    return;
  }
  if (FTablesRead && !reload)
    return;
  ShowStatus("Reading tables...");
  StartJob(
      [](TJOB &job) {
        job.Dialect = ReadDialect(*job.Connection);
        std::unique_ptr<TSQLRESULT> tables = OpenTableList(*job.Connection);
        if (!job.Fetch(tables))
          return;
        job.Tables = ReadTables(*tables);
        job.Nodes = TableNodes(job.Tables, job.Dialect);
      },
      [this](TJOB &job) { TablesRead(job); });
}

void TSTRUCTUREPANE::TablesRead(TJOB &job) {
  if (job.Failed || job.Error || job.Stopped) {
    ShowError(job);
    return;
  }
  FTables = std::move(job.Tables);
  FColumns.clear();
  FDialect = job.Dialect;
  ++FGeneration;
  FTablesRead = true;
  Tree->SetNodes(std::move(job.Nodes));
  ShowStatus(TablesStatus());
}

void TSTRUCTUREPANE::LoadColumns(int32_t table, std::function<void()> then) {
  // A request that waited while the list was read again may name a table no longer there.
  if (table < 0 || table >= static_cast<int32_t>(FTables.size()))
    return;
  if (FColumns.count(table)) {
    if (then)
      then();
    return;
  }
  if (FJob) {
    FWaiting.push_back([this, table, then] { LoadColumns(table, then); });
    return;
  }
  const TTABLEREF ref = FTables[table];
  const int generation = FGeneration;
  StartJob(
      [ref](TJOB &job) {
        std::unique_ptr<TSQLRESULT> columns = OpenColumnList(*job.Connection, ref);
        if (!job.Fetch(columns))
          return;
        // A driver without keys for this kind of table (a view) still has its columns.
        std::unique_ptr<TSQLRESULT> key = OpenPrimaryKey(*job.Connection, ref);
        if (key)
          job.Connection->FetchAll(*key);
        job.Columns =
            ReadColumns(*columns, ref.Name, key && !key->FetchFailed() ? key.get() : nullptr);
      },
      [this, table, then, generation](TJOB &job) {
        // The list was read again meanwhile: the table's number means another table now.
        if (generation != FGeneration)
          return;
        ColumnsRead(table, job);
        if (FColumns.count(table) && then)
          then();
      });
}

void TSTRUCTUREPANE::ColumnsRead(int32_t table, TJOB &job) {
  const int32_t node = NodeOfTable(table);
  if (job.Failed || job.Error || job.Stopped) {
    ShowError(job);
    if (node >= 0) {
      Tree->SetChildren(node, {});
      Tree->SetOpen(node, false);
    }
    return;
  }
  FColumns[table] = std::move(job.Columns);
  if (node >= 0)
    Tree->SetChildren(node, ColumnNodes(FColumns[table]));
  ShowStatus(FTables[table].Name + ": " + std::to_string(FColumns[table].size()) + " columns");
}

int32_t TSTRUCTUREPANE::NodeOfTable(int32_t table) const {
  const std::vector<TTREENODE> &nodes = Tree->Nodes();
  for (size_t i = 0; i < nodes.size(); ++i)
    if (nodes[i].Filtered && nodes[i].Data == table)
      return static_cast<int32_t>(i);
  return -1;
}

int32_t TSTRUCTUREPANE::FocusedTable() const {
  const int32_t node = Tree->FocusedNode();
  if (node < 0)
    return -1;
  const TTREENODE &n = Tree->Nodes()[node];
  return n.Filtered ? static_cast<int32_t>(n.Data) : -1;
}

void TSTRUCTUREPANE::InsertName(int32_t table) {
  FForm->Memo->InsertAtCursor(Str8To16(QualifiedName(FTables[table], FDialect)));
  FForm->SetActiveWidget(FForm->Memo);
}

void TSTRUCTUREPANE::RunFirstRows(int32_t table) {
  const std::string name = QualifiedName(FTables[table], FDialect);
  FForm->RunQuery(FirstRowsQuery(name, FDialect, FIRST_ROWS));
  if (FForm->ResultSet && !FForm->ResultSet->FetchFailed())
    FForm->SetWindowTitle8(Str16To8(FForm->WINDOWTITLE) + ", first " + std::to_string(FIRST_ROWS) +
                           " rows of " + name);
}

// --- Completion --------------------------------------------------------------------------------

TSTRUCTUREPANE::TWORDBEFORE TSTRUCTUREPANE::WordBeforeCursor() const {
  TWGMEMO *memo = FForm->Memo;
  const Text16 &line = memo->GetLine(memo->FCursorLine);
  const int cursor = memo->FCursorPos;
  auto at = [&](int i) { return CharAt16(line, i + 1); }; // from 0
  TWORDBEFORE word;
  int start = cursor;
  // An odd number of quotes before the cursor: the last one opens the name being typed.
  int quotes = 0, lastQuote = -1;
  for (int i = 0; i < cursor; ++i)
    if (IsQuote(at(i))) {
      ++quotes;
      lastQuote = i;
    }
  if (quotes % 2 == 1) {
    start = lastQuote;
    word.Word = Str16To8(Copy16(line, lastQuote + 2, cursor - lastQuote - 1));
  } else {
    while (start > 0 && IsIdentifierChar(at(start - 1)))
      --start;
    word.Word = Str16To8(Copy16(line, start + 1, cursor - start));
  }
  word.Length = cursor - start;
  if (start < 1 || at(start - 1) != '.')
    return word;
  int end = start - 1, qualifierStart = end;
  if (end > 0 && IsQuote(at(end - 1))) {
    qualifierStart = end - 1;
    while (qualifierStart > 0 && at(qualifierStart - 1) != at(end - 1))
      --qualifierStart;
    word.Qualifier = Str16To8(Copy16(line, qualifierStart + 1, end - qualifierStart - 1));
  } else {
    while (qualifierStart > 0 && IsIdentifierChar(at(qualifierStart - 1)))
      --qualifierStart;
    word.Qualifier = Str16To8(Copy16(line, qualifierStart + 1, end - qualifierStart));
  }
  word.HasQualifier = !word.Qualifier.empty();
  return word;
}

int32_t TSTRUCTUREPANE::TableNamed(const std::string &name) const {
  // Of the tables of that name (exact, else regardless of case), the one an unqualified name
  // reaches: the first on the search path, before those a bare name does not reach at all.
  auto rank = [&](const TCATALOGTABLE &t) {
    const int place = SearchPlace(t, FDialect);
    return std::make_pair(t.Name != name, place < 0 ? std::numeric_limits<int>::max() : place);
  };
  int32_t best = -1;
  std::pair<bool, int> bestRank{true, std::numeric_limits<int>::max()};
  for (size_t i = 0; i < FTables.size(); ++i) {
    if (AsciiLower(FTables[i].Name) != AsciiLower(name))
      continue;
    if (const auto r = rank(FTables[i]); best < 0 || r < bestRank) {
      best = static_cast<int32_t>(i);
      bestRank = r;
    }
  }
  return best;
}

std::optional<std::string> TSTRUCTUREPANE::ContainerNamed(const std::string &qualifier) const {
  if (AliasedTable(qualifier) >= 0)
    return std::nullopt;
  std::optional<std::string> found;
  for (const TCATALOGTABLE &table : FTables) {
    const std::optional<std::string> &container = table.Schema ? table.Schema : table.Catalog;
    if (container && *container == qualifier)
      return container;
    if (container && AsciiLower(*container) == AsciiLower(qualifier))
      found = container;
  }
  return found;
}

int32_t TSTRUCTUREPANE::TableOfQualifier(const std::string &qualifier) const {
  const int32_t aliased = AliasedTable(qualifier);
  return aliased >= 0 ? aliased : TableNamed(qualifier);
}

int32_t TSTRUCTUREPANE::AliasedTable(const std::string &qualifier) const {
  TWGMEMO *memo = FForm->Memo;
  const std::string text = memo->Text();
  const std::vector<TSQLSTATEMENT> statements = SplitStatements(text);
  const int at = StatementAt(statements, memo->CursorOffset());
  if (at >= 0) {
    const std::vector<TTOKEN> tokens =
        Tokens(text.substr(statements[at].Start, statements[at].PieceEnd - statements[at].Start));
    // Each table reference after FROM, JOIN or a comma of the FROM clause: a name, maybe with a
    // schema before it, then maybe AS, then maybe an alias.
    bool inFrom = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
      if (IsWord(tokens[i], {"from", "join"}))
        inFrom = true;
      else if (EndsReference(tokens[i]))
        inFrom = false;
      const bool starts = IsWord(tokens[i], {"from", "join"}) ||
                          (inFrom && tokens[i].Text == "," && !tokens[i].Name);
      if (!starts)
        continue;
      size_t k = i + 1;
      if (k >= tokens.size() || !tokens[k].Name)
        continue;
      std::string table = tokens[k].Text;
      while (k + 2 < tokens.size() && tokens[k + 1].Text == "." && tokens[k + 2].Name) {
        k += 2;
        table = tokens[k].Text;
      }
      ++k;
      if (k < tokens.size() && IsWord(tokens[k], {"as"}))
        ++k;
      if (k < tokens.size() && tokens[k].Name && !EndsReference(tokens[k]) &&
          (tokens[k].Quoted ? tokens[k].Text == qualifier
                            : AsciiLower(tokens[k].Text) == AsciiLower(qualifier)))
        return TableNamed(table);
    }
  }
  return -1;
}

std::vector<std::string> TSTRUCTUREPANE::CandidatesFor(const TWORDBEFORE &word) const {
  std::vector<std::string> names;
  const std::optional<std::string> container =
      word.HasQualifier ? ContainerNamed(word.Qualifier) : std::nullopt;
  if (word.HasQualifier && !container) {
    for (const TCATALOGCOLUMN &column : FColumns.at(TableOfQualifier(word.Qualifier)))
      if (StartsWithNoCase(column.Name, word.Word))
        names.push_back(QuoteIdentifier(column.Name, FDialect));
    return names;
  }
  // By name, each as the statement reaches it: after "schema." the schema's tables by their
  // bare names, otherwise qualified where the bare name would not find the table (which is
  // worked out for the candidates shown only: it looks through every table).
  std::vector<std::pair<std::string, const TCATALOGTABLE *>> tables;
  for (const TCATALOGTABLE &table : FTables)
    if (StartsWithNoCase(table.Name, word.Word) &&
        (!container || (table.Schema ? table.Schema : table.Catalog) == container))
      tables.emplace_back(AsciiLower(table.Name), &table);
  std::sort(tables.begin(), tables.end());
  for (size_t i = 0; i < tables.size() && names.size() < MAX_CANDIDATES; ++i) {
    const TCATALOGTABLE &table = *tables[i].second;
    const std::string name =
        container ? QuoteIdentifier(table.Name, FDialect) : ReachableName(table, FTables, FDialect);
    // The same name of several schemas, each reached bare, is offered once.
    if (std::find(names.begin(), names.end(), name) == names.end())
      names.push_back(name);
  }
  return names;
}

void TSTRUCTUREPANE::Complete() {
  if (!FTablesRead) {
    // The list first; the completion comes once it is read.
    if (FJob) {
      FWaiting.push_back([this] { Complete(); });
      return;
    }
    Load(false);
    if (FJob)
      FWaiting.push_back([this] {
        if (FTablesRead)
          Complete();
      });
    return;
  }
  const TWORDBEFORE word = WordBeforeCursor();
  if (word.HasQualifier && !ContainerNamed(word.Qualifier)) {
    const int32_t table = TableOfQualifier(word.Qualifier);
    if (table < 0) {
      ShowStatus("No table " + word.Qualifier);
      return;
    }
    if (!FColumns.count(table)) {
      LoadColumns(table, [this] { Complete(); });
      return;
    }
  }
  ShowCandidates(word, CandidatesFor(word));
}

void TSTRUCTUREPANE::ShowCandidates(const TWORDBEFORE &word,
                                    const std::vector<std::string> &names) {
  if (names.empty()) {
    ShowStatus("No completion for \"" + word.Word + "\"");
    return;
  }
  std::vector<Text16> items;
  for (const std::string &name : names)
    items.push_back(Str8To16(name));
  TWGMEMO *memo = FForm->Memo;
  const int x = memo->FSideMargin + memo->CursorX() - memo->FHOffset;
  const int y = (memo->FCursorLine - memo->FFirstLine + 1) * memo->FLineHeight + 4;
  const int32_t replaced = word.Length;
  FPopup->OnPick = [memo, replaced](const Text16 &choice) {
    memo->InsertAtCursor(choice, replaced);
  };
  FPopup->Open(memo, x, y, items);
}
