// The built plug-in library as the host loads it: by dlopen, through the
// exports of the contract and nothing else.
#include <dlfcn.h>

#include "notes_fixture.h"

namespace qh::test {
namespace {

// Loads the built notes library with dlopen and reaches it only through the symbols it exports, as
// the host does. SetUp opens it after the base fixture's SetUp, and TearDown closes it before the
// base fixture's TearDown, so each test gets its own handle. The test checks which contract entry
// points are exported. It then calls GetDocument2 for a message listing and reads the answer that
// the library writes through the stream callback.
class PluginLibraryTest : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    // RTLD_NOW resolves every symbol at load, so an unresolved reference fails here rather than at
    // the first call. RTLD_LOCAL keeps the library's symbols out of the global scope.
    library_ = ::dlopen(QH_NOTES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library_, nullptr) << ::dlerror();
  }
  void TearDown() override {
    // SetUp's assertion can stop with library_ still null, so there may be nothing to close.
    if (library_) ::dlclose(library_);
    NotesTest::TearDown();
  }
  void* library_ = nullptr;
};

TEST_F(PluginLibraryTest, ExportsTheContractAndAnswersAListing) {
  auto version = reinterpret_cast<qh_contract_version_fn>(::dlsym(library_, "qh_plugin_contract_version"));
  auto get = reinterpret_cast<qh_get_document2_fn>(::dlsym(library_, "GetDocument2"));
  ASSERT_NE(version, nullptr);
  ASSERT_NE(get, nullptr);
  EXPECT_NE(::dlsym(library_, "register_plugin"), nullptr);
  EXPECT_NE(::dlsym(library_, "unregister_plugin"), nullptr);
  EXPECT_NE(::dlsym(library_, "PostDocument2"), nullptr);
  EXPECT_EQ(::dlsym(library_, "GetDocument"), nullptr);
  EXPECT_EQ(version(), QH_PLUGIN_CONTRACT_VERSION);

  Write("msg/_public/X000000.txt", "{title=from the library}{from=ann}\r\nx\r\n");
  std::string bytes;
  // Each chunk the library writes is appended to bytes through the context pointer, so headers and
  // body collect in one string.
  qh_answer_stream stream{&bytes, [](void* c, const char* d, size_t n) {
                            static_cast<std::string*>(c)->append(d, n);
                            return 0;
                          }};
  const std::string path = "/mobilemsg/plist.0-8", query = "shared=shared",
                    document = program_ + "plugins/mobilemsg/plist.0-8";
  qh_plugin_request request{};
  request.contract_version = QH_PLUGIN_CONTRACT_VERSION;
  request.method = {"GET", 3};
  request.version = {"HTTP/1.0", 8};
  request.path = {path.c_str(), path.size()};
  request.params = {query.c_str(), query.size()};
  request.document = {document.c_str(), document.size()};
  request.program_folder = {program_.c_str(), program_.size()};
  qh_table_block block{};
  const qh_table_block* block_ref = &block;
  char user_record[QH_PLUGIN_BUFFER_SIZE] = {}, document_path[QH_PLUGIN_BUFFER_SIZE] = {};
  // Starting at QH_SEND_DOC lets the check below show that the library changed the status.
  qh_answer_status status = QH_SEND_DOC;
  EXPECT_EQ(get(nullptr, "libqhnotes.so", nullptr, &block_ref, &stream, user_record, document_path, &status,
                &request),
            QH_PLUGIN_OK);
  EXPECT_EQ(status, QH_WILL_SEND_MYSELF);
  EXPECT_EQ(bytes.substr(0, 15), "HTTP/1.0 200 OK");
  EXPECT_NE(bytes.find("from the library"), std::string::npos);

  // A request of another contract version is refused, not misread.
  request.contract_version = QH_PLUGIN_CONTRACT_VERSION + 1;
  // Only contract_version differs from the first call.
  EXPECT_EQ(get(nullptr, "libqhnotes.so", nullptr, &block_ref, &stream, user_record, document_path, &status,
                &request),
            QH_PLUGIN_FAILED);
}

}  // namespace
}  // namespace qh::test
