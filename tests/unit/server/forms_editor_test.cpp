/*
 * Tests the form pages the server builds from its page and field tables, and the posts that save
 * them. The fixture writes a small program folder into a temporary directory for each test, points
 * the program folder at it and builds a Server that reads those files. GET checks call
 * AnswerWizardPage and compare the HTML it wrote. Post checks sign the administrator in on the
 * io_context, then map and dispatch a post to /cmd/defaultform. They then inspect the server's
 * tables in memory, the files on disk and the reply. The last test swaps in the shipped page,
 * field and caption tables and opens every page they define.
 */
#include "server/forms/forms_editor.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <asio.hpp>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "common/files/app_path.h"
#include "common/access/password.h"
#include "common/records/record_file.h"
#include "common/records/records.h"
#include "server/dispatcher.h"
#include "server/request_mapping.h"
#include "server/http/answers.h"
#include "server/server.h"
#include "support/reply_bytes.h"

namespace qh {
namespace {

namespace fs = std::filesystem;

// The font tag of the style sheet's body section; every title and cell of a page opens with it, so
// expected strings are built from this constant.
constexpr const char* kFont = "<font face=\"Arial\">";

// Answers as a page answer of this request's version carries them.
std::string Page(const std::string& body) { return PageAnswer("HTTP/1.0", body); }

// A program folder with a small site: two users, one folder of each table,
// the user pages and the settings form, and the captions they need.
class FormsEditorTest : public ::testing::Test {
 protected:
  // Changes one of the server's tables in memory, through its writer.
  void EditTable(Server::Table name, const std::function<void(RecordTable&)>& change) {
    // The copy is changed and handed back through Replace, so later pages read the change while
    // the files on disk stay as SetUp wrote them.
    RecordTable table = server_->table(name);
    change(table);
    server_->table_store().Replace(name, std::move(table));
  }

  // The folder name joins the process id and the test name, so two tests never share a folder;
  // remove_all clears one left over from an earlier run of the same test.
  void SetUp() override {
    saved_folder_ = ProgramFolder();
    dir_ = fs::temp_directory_path() / ("qh-forms-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    for (const char* sub : {"settings", "var", "lang", "styles/default", "cmd", "logs", "www"})
      fs::create_directories(dir_ / sub);
    // Two settings records: serverconf, whose name the server form edits, and ftpserverconf, whose
    // bindport is saved in the file-replacement test.
    Write("settings/system.db.txt",
          "{const=serverconf}{name=myhome}{welcomemsg=Hello}{style=default}{language=}"
          "{ipdefault=allow}\r\n{const=ftpserverconf}{bindport=21}\r\n");
    // Ann's stored password must never reach a page, and her full name holds angle brackets so
    // every page's escaping is checked.
    Write("settings/user.db.txt",
          "{user=admin}{password=secret}{groups=admin}\r\n"
          "{user=ann}{password=stored-hash}{fullname=Ann <Smith>}{groups=family}\r\n");
    Write("settings/virtual.db.txt", "{virtual=photos}{directory=[app]www}{type=album}\r\n"
                                     "{virtual=web}{directory=[app]www}{type=folder}\r\n");
    Write("settings/ftpfolders.db.txt", "{virtual=music}{directory=[app]www}{type=download}\r\n");
    Write("styles/default/style.sheet.txt",
          std::string("{section=body}{bgcolor=#ffffff}{font=") + kFont + "}\r\n");
    // Button texts use en_ names, page titles page.<page>.title, row captions
    // field.<record>.<field>.long, and the help icon's alt text field.<record>.<field>.desc, which
    // only the full name has.
    Write("lang/english",
          "{name=en_OK}{text=OK}\r\n{name=en_Cancel}{text=Cancel}\r\n{name=en_Remove}{text=Remove}\r\n"
          "{name=en_New}{text=New}\r\n{name=en_Finish}{text=Done}\r\n"
          "{name=en_errornospaces}{text=No spaces, please.}\r\n"
          "{name=page.users.title}{text=Users}\r\n{name=page.user.title}{text=Edit a user}\r\n"
          "{name=field.user.user.long}{text=User}\r\n{name=field.user.fullname.long}{text=Full name}\r\n"
          "{name=field.user.fullname.desc}{text=Shown to others}\r\n"
          "{name=field.user.groups.long}{text=Groups}\r\n{name=field.user.password.long}{text=Password}\r\n"
          "{name=field.server.name.long}{text=Name}\r\n");
    // Four pages: the users table, the user form, the readonly delete form and the keyless server
    // form. Tests replace entries by index, so index 1 is the user form and index 3 the server
    // form.
    Write("var/wizard.edits.txt",
          "{url=/cmd/users}{type=table}{page=users}{record=user}{key=user}{fields=user/fullname/}"
          "{link=/cmd/user}{remove=/cmd/userdelete}{addnew=yes}{finished=/cmd/index.html}\r\n"
          "{url=/cmd/user}{type=edit}{page=user}{record=user}{key=user}"
          "{fields=user/fullname/groups/password/}{direct=/cmd/users}{new=\\user=new/\\groups=guest/}\r\n"
          "{url=/cmd/userdelete}{type=readonly}{page=userdelete}{record=user}{key=user}"
          "{fields=user/fullname/}{special=delete}{direct=/cmd/users}\r\n"
          "{url=/cmd/server}{type=edit}{page=server}{record=server}{fields=name/}{direct=/cmd/done.html}\r\n");
    // Each field's input kind and size; groups is a select of two options, and user.fullname sits
    // at index 1, which one test removes.
    Write("var/wizard.fields.txt",
          "{field=user.user}{input=text}{length=20}\r\n"
          "{field=user.fullname}{input=text}{length=30}\r\n"
          "{field=user.groups}{input=options}{options=admin,family}\r\n"
          "{field=user.password}{input=text}{length=20}\r\n"
          "{field=server.name}{input=text}{length=20}\r\n");
    // The page the posts' direct field names, so a successful post answers with these four bytes.
    Write("cmd/done.html", "done");
    // Set before the Server is built, so it loads the files written above.
    SetProgramFolder(dir_.string() + "/");
    server_ = std::make_unique<Server>(io_);
  }

  // The Server goes first; then the previous program folder is restored for other tests, and the
  // temporary tree is removed.
  void TearDown() override {
    server_.reset();
    SetProgramFolder(saved_folder_);
    fs::remove_all(dir_);
  }

  void Write(const std::string& relative, const std::string& text) {
    // Binary mode keeps the \r\n line ends exactly as written, which the file checks compare byte
    // for byte.
    std::ofstream(dir_ / relative, std::ios::binary) << text;
  }

  std::string Read(const std::string& relative) {
    std::string text;
    ReadWholeFile((dir_ / relative).string(), text);
    return text;
  }

  // A raw request from loopback that carries the administrator's credentials unless told
  // otherwise; body holds the form-encoded post.
  static qh::Request Http(const std::string& method, const std::string& path,
                         const std::string& user = "admin", const std::string& password = "secret",
                         const std::string& body = "") {
    qh::Request http;
    http.method = method;
    http.path = path;
    http.peer_address = "127.0.0.1";
    http.user_name = user;
    http.password = password;
    http.body = body;
    return http;
  }
  // The page builders take captions from the site language and style from the settings, so both
  // are filled in as the site would fill them.
  RequestContext Request(const std::string& method, const std::string& path) {
    RequestContext request(Http(method, path));
    request.language = server_->languages().Site();
    request.settings = server_->settings();
    return request;
  }

  // A GET of a form page; the answer it sent, or "" when none answered.
  std::string Get(const std::string& path, const std::string& params = "") {
    RequestContext request = Request("GET", path);
    // params carries the query; the server form shows a message from it after the named field.
    request.params = params;
    if (!AnswerWizardPage(*server_, request, request.path())) return {};
    return test::ReplyBytes(request);
  }

  // A post of the form; the request as the post left it.
  // As a request is admitted: the Authenticator checks the password first, and
  // the pages read the result it remembered.
  void SignIn(const std::string& user, const std::string& password) {
    bool done = false;
    // Verify answers through its callback, so the loop runs handlers one at a time until that
    // callback has run.
    server_->authenticator().Verify(user, password, "127.0.0.1", [&done](bool) { done = true; });
    // restart clears the stopped state left when an earlier run ran out of work; without it
    // run_one would return at once.
    io_.restart();
    // The guard keeps the context from running out of work while the check is pending, so run_one
    // waits instead of returning 0.
    auto busy = asio::make_work_guard(io_);
    while (!done && io_.run_one() > 0) {
    }
  }

  // Routed as the site routes a post, so that the page it names answers.
  RequestContext Post(const std::string& body) {
    SignIn("admin", "secret");
    RequestContext request(Http("POST", "/cmd/defaultform", "admin", "secret", body));
    request.language = server_->languages().Site();
    request.settings = server_->settings();
    // The post goes through the site's mapping and then PostedDocument, as a live post would. The
    // request that comes back holds the path, params, status and reply bytes the handler left.
    MapRequest(*server_, request);
    Dispatcher(*server_).PostedDocument(request);
    return request;
  }

  // Declared before server_, so it is destroyed after the Server that was built on it.
  asio::io_context io_;
  fs::path dir_;
  std::string saved_folder_;
  std::unique_ptr<Server> server_;
};

// One caption-and-value row of a form, for example FontRow("User", "ann") gives <TR><TD>, the font
// tag, "User:", </TD><TD>, the font tag, "ann" and </TD></TR>.
std::string FontRow(const std::string& caption, const std::string& cell) {
  return std::string("<TR><TD>") + kFont + caption + ":</TD><TD>" + kFont + cell + "</TD></TR>";
}

TEST_F(FormsEditorTest, RecordFormShowsTheRecordOfTheKeyWithoutItsPassword) {
  // direct is the page's own target after a save, and redirect is the form's own address, which a
  // refused post returns to. RECORD names ann's row, index 1, which is also the -1 suffix on every
  // field name.
  const std::string hidden =
      "<INPUT TYPE=HIDDEN NAME=\"direct\" VALUE=\"/cmd/users\">"
      "<INPUT TYPE=HIDDEN NAME=\"redirect\" VALUE=\"/cmd/user\">"
      "<INPUT TYPE=HIDDEN NAME=\"DATABASE\" VALUE=\"user\">"
      "<INPUT TYPE=HIDDEN NAME=\"KEY\" VALUE=\"user\">"
      "<INPUT TYPE=HIDDEN NAME=\"RECORD\" VALUE=\"user1\">";
  // The full name is escaped and followed by the help icon; the select marks ann's group, and the
  // password input is always empty.
  const std::string rows =
      FontRow("User", "<INPUT TYPE=TEXT SIZE=\"20\" VALUE=\"ann\" NAME=\"user.user-1\" autocomplete=\"off\"></FONT>") +
      "<TR><TD>" + kFont + "Full name:</TD><TD>" + kFont +
      "<INPUT TYPE=TEXT SIZE=\"30\" VALUE=\"Ann &lt;Smith&gt;\" NAME=\"user.fullname-1\" autocomplete=\"off\"></FONT>"
      "<image src=\"\\styles\\question.gif\" width =\"16\" height=\"16\" alt=\"Shown to others\"></TD></TR>" +
      FontRow("Groups", "<SELECT name=\"user.groups-1\"><option value=\"admin\" >admin</option>"
                        "<option value=\"family\"  SELECTED >family</option></SELECT></FONT>") +
      FontRow("Password", "<INPUT TYPE=PASSWORD SIZE=\"20\" VALUE=\"\" NAME=\"user.password-1\" autocomplete=\"off\"></FONT>");
  const std::string body =
      std::string("<HTML><HEAD>") + kFont + "<TITLE>Edit a user</TITLE></HEAD>\r\n" +
      "<BODY bgcolor=\"#ffffff\" ><form action=\"/cmd/defaultform\" method=\"post\"><center>"
      "<TABLE bgcolor=\"#ffffff\"><tr align=\"center\"><td valign=\"top\" colspan=\"6\">" + kFont +
      "<B>Edit a user</B></td></tr>" + hidden + rows +
      "</TABLE></center><CENTER><input type=\"image\" src=\"\\styles\\yes.gif\" value=\"submit\" "
      "name=\"submit\" alt=\"OK\"><input type=\"image\" src=\"\\styles\\cancel.gif\" value=\"cancel\" "
      "name=\"cancel\" alt=\"Cancel\"></CENTER></form></BODY></HTML>\r\n";
  // The key in the address is "ANN", yet ann's record is shown, so the key comparison ignores
  // case.
  EXPECT_EQ(Get("/cmd/user-ANN"), Page(body));
  EXPECT_EQ(Get("/cmd/user-ann").find("stored-hash"), std::string::npos);
}

TEST_F(FormsEditorTest, TablePageLinksEveryKeyToItsFormAndRemoveForm) {
  // A key with a blank shows that links escape it as %20 while its cell shows it as stored.
  ASSERT_EQ(server_->user_store().Put("joe b", "{user=joe b}{fullname=Joe}"), StoreResult::kSaved);
  const std::string remove_icon =
      "\"><Image src=\"\\styles\\no.gif\" border=\"0\" width=\"24\" height=\"24\" alt=\"Remove\"></A></TD></TR>";
  // Rows follow table order, each with a link to the form and a remove link. The last row adds a
  // New link to the new-record form, because addnew=yes, and a Done link to the page's finished
  // address.
  const std::string body =
      std::string("<HTML><HEAD>") + kFont + "<TITLE>Users</TITLE></HEAD>\r\n" +
      "<BODY bgcolor=\"#ffffff\" ><center><TABLE bgcolor=\"#ffffff\" cellpadding=\"5\" cellspacing=\"5\">\r\n"
      "<tr align=\"center\"><td valign=\"top\" colspan=\"12\">" + kFont + "<B>Users</B></td></tr>" +
      "<TR><TD>" + kFont + "<B>User<B></TD><TD>" + kFont + "<B>Full name<B></TD></TR>" +
      "<TR><TD><A HREF=\"/cmd/user-admin\">" + kFont + "admin</A></TD><TD>" + kFont + "</TD>" +
      "<TD><A HREF=\"/cmd/userdelete-admin" + remove_icon +
      "<TR><TD><A HREF=\"/cmd/user-ann\">" + kFont + "ann</A></TD><TD>" + kFont + "Ann &lt;Smith&gt;</TD>" +
      "<TD><A HREF=\"/cmd/userdelete-ann" + remove_icon +
      "<TR><TD><A HREF=\"/cmd/user-joe%20b\">" + kFont + "joe b</A></TD><TD>" + kFont + "Joe</TD>" +
      "<TD><A HREF=\"/cmd/userdelete-joe%20b" + remove_icon +
      "<TR><TD><A HREF=\"/cmd/user-new\"><Image src=\"\\styles\\new.gif\" border=\"0\" alt=\"New\"></A></TD>"
      "<TD><A HREF=\"/cmd/index.html\"><Image src=\"\\styles\\cancel.gif\" border=\"0\" alt=\"Done\"></A></TD></TR>"
      "</TABLE></center> </BODY></HTML>\r\n";
  EXPECT_EQ(Get("/cmd/users"), Page(body));
}

TEST_F(FormsEditorTest, PagesAnswerOnlyForTheirOwnAddressAndWithFields) {
  // "/cmd/usersx" only begins with a page's address; without the dash that starts a key it matches
  // no page.
  EXPECT_EQ(Get("/cmd/usersx"), "");
  EXPECT_EQ(Get("/cmd/nothing"), "");
  server_->table_store().Replace(Server::Table::kWizardPages,
                                 {"{url=/cmd/users}{type=table}{page=users}{record=user}"});
  EXPECT_EQ(Get("/cmd/users"), "") << "a page without fields answers nothing";
}

TEST_F(FormsEditorTest, FieldListsEnumsAndReadOnlyForms) {
  // A list without its closing "/" loses its last field.
  EditTable(Server::Table::kWizardPages, [](RecordTable& pages) {
    pages[1] = "{url=/cmd/user}{type=edit}{page=user}{record=user}{key=user}{fields=user/fullname}";
  });
  std::string form = Get("/cmd/user-ann");
  EXPECT_NE(form.find("user.user-1"), std::string::npos);
  EXPECT_EQ(form.find("user.fullname-1"), std::string::npos);

  // "_enum": the record's own fields, in their order.
  EditTable(Server::Table::kWizardPages, [](RecordTable& pages) {
    pages[1] = "{url=/cmd/user}{type=edit}{page=user}{record=user}{key=user}{fields=_enum}";
  });
  form = Get("/cmd/user-ann");
  // With _enum the rows follow ann's stored fields, so the password row comes before the full
  // name.
  const size_t user = form.find("user.user-1"), password = form.find("user.password-1"),
               fullname = form.find("user.fullname-1"), groups = form.find("user.groups-1");
  ASSERT_NE(groups, std::string::npos);
  EXPECT_TRUE(user < password && password < fullname && fullname < groups);

  // The delete form shows the values and posts SPECIALACTION.
  form = Get("/cmd/userdelete-ann");
  // Readonly rows show escaped values instead of inputs, and the hidden SPECIALACTION comes before
  // RECORD.
  EXPECT_NE(form.find("<INPUT TYPE=HIDDEN NAME=\"SPECIALACTION\" VALUE=\"DELETE\">"
                      "<INPUT TYPE=HIDDEN NAME=\"RECORD\" VALUE=\"user1\">" +
                      FontRow("User", "ann") + FontRow("Full name", "Ann &lt;Smith&gt;")),
            std::string::npos);
}

TEST_F(FormsEditorTest, FieldWithoutFieldRecordIsThirtyCharacterTextField) {
  // Index 1 is user.fullname; its row still renders as a text input of size 30.
  EditTable(Server::Table::kWizardFields, [](RecordTable& fields) { fields.erase(fields.begin() + 1); });  // user.fullname
  std::string form = Get("/cmd/user-ann");
  EXPECT_NE(form.find("<TR><TD>" + std::string(kFont) + "Full name:</TD><TD>" + kFont +
                      "<INPUT TYPE=TEXT SIZE=\"30\" VALUE=\"Ann &lt;Smith&gt;\" NAME=\"user.fullname-1\" "
                      "autocomplete=\"off\"></FONT><image src=\"\\styles\\question.gif\" width =\"16\" "
                      "height=\"16\" alt=\"Shown to others\"></TD></TR>"),
            std::string::npos);
}

TEST_F(FormsEditorTest, PostUpdatesTheRecordAndShowsDirect) {
  // The image button posts its click point as submit.x and submit.y. Groups carry a value the
  // select never offered, and the password field is empty.
  RequestContext request =
      Post("direct=%2Fcmd%2Fdone.html&redirect=%2Fcmd%2Fuser&DATABASE=user&KEY=user&RECORD=user1"
           "&user.user-1=ann&user.fullname-1=Ann+Jones&user.groups-1=family%2Cfriends"
           "&user.password-1=&submit.x=4&submit.y=7");
  // The empty password keeps the stored value, "+" decodes to a blank, and the groups text is
  // stored as posted.
  EXPECT_EQ(server_->users()[1], "{user=ann}{password=stored-hash}{fullname=Ann Jones}{groups=family,friends}");
  EXPECT_NE(Read("settings/user.db.txt").find(server_->users()[1] + "\r\n"), std::string::npos);
  EXPECT_EQ(request.path(), "/cmd/done.html");
  const std::string answer = test::ReplyBytes(request);
  // rfind with position 0 can only match at the start, so this checks that the reply begins with
  // the status line.
  EXPECT_EQ(answer.rfind("HTTP/1.0 200 OK\r\n", 0), 0u);
  // The last eight bytes are the blank line that ends the headers, followed by done.html's text.
  EXPECT_EQ(answer.substr(answer.size() - 8), "\r\n\r\ndone");
}

// Opening the form of a new record (a crawler may) leaves the table alone;
// the record joins it, and its file, only when the form is posted.
TEST_F(FormsEditorTest, NewRecordLivesInTheFormUntilItIsPosted) {
  // The new-record form uses row 2, one past the last record, and fills it from the page's new
  // template.
  const std::string form = Get("/cmd/user-new");
  Get("/cmd/user-new");
  EXPECT_EQ(server_->users().size(), 2u);
  EXPECT_NE(form.find("NAME=\"RECORD\" VALUE=\"user2\""), std::string::npos);
  EXPECT_NE(form.find("VALUE=\"new\" NAME=\"user.user-2\""), std::string::npos) << form;
  // Writing the table as it stands shows that no new record came with the opened forms.
  ASSERT_EQ(server_->user_store().Replace(server_->users()), StoreResult::kSaved);
  EXPECT_EQ(Read("settings/user.db.txt").find("{user=new}"), std::string::npos);

  // Only user and password are posted; groups keeps the template's guest, and the password is
  // stored in a form VerifyPassword checks.
  Post("direct=%2Fcmd%2Fdone.html&redirect=%2Fcmd%2Fuser&DATABASE=user&RECORD=user2"
       "&user.user-2=bob&user.password-2=Pw+1");
  ASSERT_EQ(server_->users().size(), 3u);
  const std::string bob = server_->users()[2];
  EXPECT_EQ(GetField(bob, "user"), "bob");
  EXPECT_EQ(GetField(bob, "groups"), "guest") << "the template's own values stay";
  EXPECT_TRUE(VerifyPassword(GetField(bob, "password"), "pw 1"));
  EXPECT_NE(Read("settings/user.db.txt").find(bob), std::string::npos);

  // A row beyond the new one names nothing.
  Post("direct=%2Fcmd%2Fdone.html&DATABASE=user&RECORD=user9&user.user-9=eve");
  EXPECT_EQ(server_->users().size(), 3u);
}

TEST_F(FormsEditorTest, PostDeletesTheRecord) {
  // RECORD user1 is ann; the delete removes her from the table and the file, leaving only admin.
  RequestContext request =
      Post("direct=%2Fcmd%2Fgone.html&DATABASE=user&KEY=user&SPECIALACTION=DELETE&RECORD=user1&submit.x=1");
  EXPECT_EQ(test::ReplyBytes(request).rfind("HTTP/1.0 404 Not Found\r\n", 0), 0u) << "direct names no page";
  EXPECT_EQ(FindRecord(server_->users(), "user", "ann"), "");
  EXPECT_EQ(Read("settings/user.db.txt").find("ann"), std::string::npos);
  EXPECT_EQ(server_->users().size(), 1u);
}

TEST_F(FormsEditorTest, CancelAppliesNothing) {
  // Opening the form first makes sure a refused record was never only in the table.
  Get("/cmd/user-new");
  RequestContext request =
      Post("direct=%2Fcmd%2Fdone.html&DATABASE=user&RECORD=user2&user.user-2=bob&cancel.x=3&cancel.y=3");
  EXPECT_EQ(request.path(), "/cmd/done.html");
  EXPECT_EQ(server_->users().size(), 2u);
  EXPECT_EQ(Read("settings/user.db.txt").find("bob"), std::string::npos);
}

TEST_F(FormsEditorTest, ServerNameWithBlankIsRefusedAndTheFormShowsTheMessage) {
  const std::string before = Read("settings/system.db.txt");
  RequestContext request =
      Post("direct=%2Fcmd%2Fdone.html&redirect=%2Fcmd%2Fserver&DATABASE=server&server.name-0=my+home");
  EXPECT_EQ(Read("settings/system.db.txt"), before);
  EXPECT_EQ(request.path(), "/cmd/server");
  // The message sits under the field's name, encoded: blanks become %20 and the comma %2C, and
  // each entry ends with "&".
  EXPECT_EQ(request.params, "name=No%20spaces%2C%20please.&");
  EXPECT_NE(Get("/cmd/server", request.params)
                .find("VALUE=\"my home\" NAME=\"server.name-0\" autocomplete=\"off\"></FONT>"
                      "No spaces, please.</TD></TR>"),
            std::string::npos);

  // A name without blanks saves, leaves params empty and changes the settings in memory as well as
  // in the file.
  RequestContext second =
      Post("direct=%2Fcmd%2Fdone.html&redirect=%2Fcmd%2Fserver&DATABASE=server&server.name-0=ourhome");
  EXPECT_EQ(second.path(), "/cmd/done.html");
  EXPECT_EQ(second.params, "");
  EXPECT_NE(Read("settings/system.db.txt").find("{name=ourhome}"), std::string::npos);
  EXPECT_EQ(server_->settings()->Server("name"), "ourhome");
}

TEST_F(FormsEditorTest, SuffixFromTheQueryIsEscaped) {
  // A message taken from the query is escaped before it follows the field.
  EXPECT_NE(Get("/cmd/server", "name=%3Cscript%3E").find("&lt;script&gt;</TD></TR>"), std::string::npos);
}

TEST_F(FormsEditorTest, OnlyAnAdministratorMayPost) {
  const std::string before = Read("settings/user.db.txt");
  // A user outside the admin group, a wrong password and empty credentials: each is refused.
  for (const auto& [name, password] :
       {std::pair<std::string, std::string>{"ann", "stored-hash"}, {"admin", "wrong"}, {"", ""}}) {
    RequestContext request(Http("POST", "/cmd/defaultform", name, password,
                                "direct=%2Fcmd%2Fdone.html&DATABASE=user&RECORD=user1&user.groups-1=admin"));
    request.settings = server_->settings();
    // Called directly, without SignIn, so no remembered sign-in lets these requests through.
    PostDefaultForm(*server_, request);
    EXPECT_EQ(test::ReplyBytes(request).rfind("HTTP/1.0 401 Access Denied\r\n", 0), 0u) << name;
  }
  EXPECT_EQ(GetField(server_->users()[1], "groups"), "family");
  EXPECT_EQ(Read("settings/user.db.txt"), before);
}

TEST_F(FormsEditorTest, BracesInValuesCannotAddFields) {
  // The value decodes to "Ann}{groups=admin".
  Post("direct=%2Fcmd%2Fdone.html&DATABASE=user&RECORD=user1&user.fullname-1=Ann%7D%7Bgroups%3Dadmin");
  // The stored full name stops at the brace and groups keep family, so a posted value cannot add
  // or replace a field.
  EXPECT_EQ(server_->users()[1], "{user=ann}{password=stored-hash}{fullname=Ann}{groups=family}");
}

// Every save replaces its file: a reader that opened the old file (here a
// second link to it) still sees it whole, and the new file is complete.
TEST_F(FormsEditorTest, EverySaveReplacesItsFileWhole) {
  struct Case {
    const char* file;
    const char* body;
    const char* written;
  };
  // Each case posts to one table with a record row. The ftpserver post has no RECORD and still
  // writes its record to system.db.txt.
  const Case cases[] = {
      {"settings/user.db.txt", "DATABASE=user&RECORD=user1&user.fullname-1=X1", "{fullname=X1}"},
      {"settings/virtual.db.txt", "DATABASE=folders&RECORD=folders0&folders.type-0=music", "{type=music}"},
      {"settings/ftpfolders.db.txt", "DATABASE=ftp&RECORD=ftp0&ftp.type-0=upload", "{type=upload}"},
      {"var/wizard.fields.txt", "DATABASE=fields&RECORD=fields0&fields.length-0=25", "{length=25}"},
      {"var/wizard.edits.txt", "DATABASE=wizards&RECORD=wizards3&wizards.direct-3=%2Fx", "{direct=/x}"},
      {"styles/default/style.sheet.txt", "DATABASE=styles&RECORD=styles0&styles.bgcolor-0=red",
       "{bgcolor=red}"},
      {"lang/english", "DATABASE=language&RECORD=language0&language.text-0=Fine", "{text=Fine}"},
      {"settings/system.db.txt", "DATABASE=ftpserver&ftpserver.bindport-0=2121", "{bindport=2121}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string old_text = Read(c.file);
    const fs::path before = dir_ / "before";
    // create_hard_link fails if the name exists, so the previous case's link is removed first.
    fs::remove(before);
    // The link shares the old file's data. If a save wrote into that file, "before" would show the
    // new text; unchanged text shows the name now points to a new file.
    fs::create_hard_link(dir_ / c.file, before);
    Post(std::string("direct=%2Fcmd%2Fdone.html&") + c.body);
    EXPECT_EQ(Read("before"), old_text);
    const std::string new_text = Read(c.file);
    EXPECT_NE(new_text.find(c.written), std::string::npos);
    // The file ends with the record separator, so the new text was written completely.
    EXPECT_EQ(new_text.substr(new_text.size() - 2), "\r\n");
  }
}

// The language form was built from the administrator's own language (or the
// site's), so that is the table and the file a post of it changes; the other
// language, and the tables later requests show, follow.
TEST_F(FormsEditorTest, LanguagePostEditsTheTableItsFormShowed) {
  // Both languages hold en_OK at row 0, so the same post body names it in either file.
  Write("lang/german", "{name=en_OK}{text=Gut}\r\n");
  const std::string post = "direct=%2Fcmd%2Fdone.html&DATABASE=language&RECORD=language0&language.text-0=";
  Post(post + "Okay");
  EXPECT_EQ(Read("lang/english").rfind("{name=en_OK}{text=Okay}\r\n", 0), 0u);
  EXPECT_EQ(Read("lang/german"), "{name=en_OK}{text=Gut}\r\n");
  // The site language's table in memory changes with its file.
  EXPECT_EQ(server_->languages().Site().Text("en_OK"), "Okay");

  std::string admin = FindRecord(server_->users(), "user", "admin");
  // Once the administrator's record names german, the next language post changes german only, and
  // the site language keeps Okay.
  SetField(admin, "language", "german");
  ASSERT_EQ(server_->user_store().Put("admin", admin), StoreResult::kSaved);
  Post(post + "Prima");
  EXPECT_EQ(Read("lang/german"), "{name=en_OK}{text=Prima}\r\n");
  EXPECT_EQ(server_->languages().Get("german").Text("en_OK"), "Prima");
  EXPECT_EQ(server_->languages().Site().Text("en_OK"), "Okay");
}

TEST_F(FormsEditorTest, FailedSaveAnswers500AndLeavesTheTableAsItWas) {
  const std::string before = GetField(server_->virtual_folders()[0], "type");
  // A directory under the file's name makes the save fail.
  fs::remove(dir_ / "settings/virtual.db.txt");
  fs::create_directory(dir_ / "settings/virtual.db.txt");
  RequestContext request =
      Post("direct=%2Fcmd%2Fdone.html&DATABASE=folders&RECORD=folders0&folders.type-0=music");
  EXPECT_EQ(request.log_status, "500");
  EXPECT_EQ(test::ReplyBytes(request).rfind("HTTP/1.0 500 Internal Server Error\r\n", 0), 0u);
  // The folder's type in memory stays what it was before the failed post.
  EXPECT_EQ(GetField(server_->virtual_folders()[0], "type"), before);
}

// The settings records go to settings/system.db.txt: a file that cannot be
// written answers 500 and the settings stay as they were.
TEST_F(FormsEditorTest, FailedSettingsSaveAnswers500AndKeepsTheSettings) {
  fs::remove(dir_ / "settings/system.db.txt");
  fs::create_directory(dir_ / "settings/system.db.txt");
  RequestContext request = Post("direct=%2Fcmd%2Fdone.html&DATABASE=server&server.name-0=elsewhere");
  EXPECT_EQ(request.log_status, "500");
  EXPECT_EQ(server_->settings()->Server("name"), "myhome");
}

TEST_F(FormsEditorTest, HomeFolderOptionsListTheWebFolders) {
  EditTable(Server::Table::kWizardFields, [](RecordTable& fields) {
    // vdir:web fills the select from the folders; the answer starts with an empty "default"
    // option.
    fields.push_back("{field=server.homefolder}{input=options}{options=vdir:web}");
  });
  EditTable(Server::Table::kWizardPages, [](RecordTable& pages) {
    // The server form now shows only homefolder.
    pages[3] = "{url=/cmd/server}{type=edit}{page=server}{record=server}{fields=homefolder/}";
  });
  server_->ChangeSettings([](Settings& s) { SetField(s.serverconf, "homefolder", "web"); }, false);
  EXPECT_NE(Get("/cmd/server").find("<SELECT name=\"server.homefolder-0\"><option value=\"\" >default</option>"
                                    "<option value=\"web\"  SELECTED >web</option></SELECT>"),
            std::string::npos);
}

}  // namespace
}  // namespace qh

namespace qh {
namespace {

// The administration pages shipped with the program: every page answers, with
// a title and a caption for every field it shows.
TEST_F(FormsEditorTest, ShippedAdministrationPagesAreComplete) {
  // The shipped data folder, three levels above this source file.
  const fs::path data = fs::path(__FILE__).parent_path() / "../../../data";
  RecordTable pages, fields;
  ASSERT_TRUE(LoadRecordList((data / "var/wizard.edits.txt").string(), pages));
  ASSERT_TRUE(LoadRecordList((data / "var/wizard.fields.txt").string(), fields));
  server_->table_store().Replace(Server::Table::kWizardPages, std::move(pages));
  server_->table_store().Replace(Server::Table::kWizardFields, std::move(fields));
  // The shipped English captions are loaded straight into the site language's table, which pages
  // read.
  RecordTable& language = *server_->languages().Site().table;
  ASSERT_TRUE(LoadRecordList((data / "lang/english").string(), language));
  // A styles section and an en_key caption give the styles and language forms a record to open by
  // key.
  EditTable(Server::Table::kStyleSheet, [](RecordTable& sheet) { sheet.push_back("{section=styles}{bgcolor=red}"); });
  language.push_back("{name=en_key}{text=x}");
  const std::pair<const char*, const char*> keys[] = {
      {"user", "admin"}, {"folders", "photos"}, {"ftp", "music"}, {"styles", "body"}, {"language", "en_key"}};

  for (const std::string& page : server_->wizard_pages()) {
    std::string path = GetField(page, "url");
    SCOPED_TRACE(path);
    const std::string type = GetField(page, "type");
    // Forms for a single record need a key in the address, so each gets "-" and the key chosen for
    // its record.
    if (type == "edit" || type == "readonly")
      for (const auto& [database, key] : keys)
        if (GetField(page, "record") == database) path += std::string("-") + key;
    const std::string answer = Get(path);
    ASSERT_NE(answer, "");
    // An empty title, an empty row caption or an empty column heading would each mean a caption is
    // missing.
    EXPECT_EQ(answer.find("<TITLE></TITLE>"), std::string::npos);
    EXPECT_EQ(answer.find(std::string("<TR><TD>") + kFont + ":</TD>"), std::string::npos);
    EXPECT_EQ(answer.find("<B><B></TD>"), std::string::npos);
    // Forms must carry the hidden KEY field, and table pages at least one link cell.
    EXPECT_NE(answer.find(type == "edit" || type == "readonly" ? "<INPUT TYPE=HIDDEN NAME=\"KEY\"" : "</A></TD>"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace qh
