// The change check's tree fingerprint and the per-file manifest kept beside a book's knowledge.

#include "services/change_radar/source_fingerprint.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/hash.h"
#include "services/change_radar/source_manifest.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

// Four files are written but only a.txt counts: .env is hidden, and node_modules and build are
// skipped folders.
TEST(SourceFingerprint, HashesPathThenContentAndLeavesOutSkippedAndHiddenEntries) {
  TempDir tree;
  write_text(tree / "a.txt", "hi");
  write_text(tree / ".env", "SECRET=1");
  write_text(tree / "node_modules/x.js", "x");
  write_text(tree / "build/y.txt", "y");
  SourceFingerprint fingerprint = fingerprint_source_tree(tree.path(), ContentHashes::Skip);
  // A literal digest pins the format itself. Stored fingerprints are compared with new ones, so a
  // change in how the tree is hashed would make unchanged books look outdated.
  EXPECT_EQ(fingerprint.digest, "5fc5b37c1492b8499e08ea1f6f91e40601d66c97bb8ee23838d4e4354b7f6c6a");
  EXPECT_EQ(fingerprint.files, std::vector<std::string>{"a.txt"});
  // With Skip the digest and the file list are still complete; only the hashes per file are left
  // out.
  EXPECT_TRUE(fingerprint.content_hashes.empty());
}

// The name "build" excludes a folder even below src, but a regular file called build is kept.
// Hidden folders are left out at depth too.
TEST(SourceFingerprint, SkipsFoldersAtAnyDepthButTakesFilesWithTheirNames) {
  TempDir tree;
  write_text(tree / "src/build/deep.rs", "deep");
  write_text(tree / "src/.github/ci.yml", "ci");
  write_text(tree / "tools/build", "a file named build");
  SourceFingerprint fingerprint = fingerprint_source_tree(tree.path(), ContentHashes::Compute);
  EXPECT_EQ(fingerprint.files, std::vector<std::string>{"tools/build"});
  // Path and content are fed to the hash back to back, with no separator, while the content hash
  // below covers the content alone.
  EXPECT_EQ(fingerprint.digest, sha256_hex("tools/builda file named build"));
  EXPECT_EQ(fingerprint.content_hashes.at("tools/build"), sha256_hex("a file named build"));
}

TEST(SourceFingerprint, NeverFollowsLinksAndReadsOnlyRegularFiles) {
  TempDir outside;
  write_text(outside / "secret.txt", "outside");
  TempDir tree;
  write_text(tree / "kept.txt", "k");
  // Both links lead out of the tree. Following either would bring outside content into the digest
  // and the file list.
  fs::create_symlink(outside / "secret.txt", tree / "file-link.txt");
  fs::create_directory_symlink(outside.path(), tree / "folder-link");
  ASSERT_EQ(::mkfifo((tree / "pipe.rs").c_str(), 0600), 0);  // would block a reader that waited on it
  SourceFingerprint fingerprint = fingerprint_source_tree(tree.path(), ContentHashes::Compute);
  EXPECT_EQ(fingerprint.files, std::vector<std::string>{"kept.txt"});
  EXPECT_EQ(fingerprint.digest, sha256_hex("kept.txtk"));
}

TEST(SourceFingerprint, AnUnreadableFileKeepsItsPathInTheDigest) {
  // Root ignores permission bits, so the file could not be made unreadable and the checks would
  // fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir tree;
  write_text(tree / "locked.rs", "content");
  fs::permissions(tree / "locked.rs", fs::perms::none);
  SourceFingerprint fingerprint = fingerprint_source_tree(tree.path(), ContentHashes::Compute);
  // The file list names only files that were read, while the digest still takes in the path. A
  // locked file therefore gives a different digest from a missing one.
  EXPECT_TRUE(fingerprint.files.empty());
  EXPECT_EQ(fingerprint.digest, sha256_hex("locked.rs"));
}

// The skip rules apply to the root's own name as well, so a tree opened at such a folder is
// treated as empty. Nothing is hashed, which is why both names share one digest.
TEST(SourceFingerprint, ARootNamedLikeASkippedOrHiddenFolderYieldsNothing) {
  TempDir parent;
  for (const char* name : {"build", ".hidden"}) {
    write_text(parent / name / "a.rs", "a");
    SourceFingerprint fingerprint = fingerprint_source_tree(parent / name, ContentHashes::Skip);
    EXPECT_TRUE(fingerprint.files.empty()) << name;
    EXPECT_EQ(fingerprint.digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855") << name;
    // A trailing separator does not hide the root's name.
    EXPECT_TRUE(fingerprint_source_tree(fs::path((parent / name).string() + "/"), ContentHashes::Skip).files.empty());
  }
}

TEST(SourceManifest, ChangedFilesAreAddedRemovedOrEditedOnes) {
  SourceManifest recorded{{{"a.rs", "1"}, {"b.rs", "2"}, {"gone.rs", "3"}}};
  std::map<std::string, std::string> now{{"a.rs", "1"}, {"b.rs", "changed"}, {"new.rs", "4"}};
  EXPECT_EQ(files_changed_since(recorded, now), (std::vector<std::string>{"b.rs", "gone.rs", "new.rs"}));
  EXPECT_TRUE(files_changed_since(recorded, recorded.files).empty());
}

// The manifest follows the same skip rules as the fingerprint, so target/out.o is not recorded.
TEST(SourceManifest, RecordsAndReloadsTheTreesContentHashes) {
  TempDir tree;
  TempDir book;
  write_text(tree / "src/中.rs", "fn main() {}\n");
  write_text(tree / "target/out.o", "x");
  ASSERT_TRUE(record_source_manifest(book.path(), tree.path()));
  std::optional<SourceManifest> manifest = load_source_manifest(book.path());
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->files, (std::map<std::string, std::string>{{"src/中.rs", sha256_hex("fn main() {}\n")}}));
  Json written;
  ASSERT_TRUE(parse_json(testing::read_text(book / "knowledge/source-manifest.json"), written));
  // On disk the map becomes a list of path and hash objects beside a version number. The non-ASCII
  // path stays as plain UTF-8.
  EXPECT_EQ(written.dump(), R"({"version":1,"files":[{"path":"src/中.rs","sha256":")" +
                                sha256_hex("fn main() {}\n") + R"("}]})");
}

// A missing file, an entry of the wrong type and text that is not JSON all give an empty optional,
// so callers have one case to handle instead of an error.
TEST(SourceManifest, AMissingOrBrokenManifestCountsAsNone) {
  TempDir book;
  EXPECT_FALSE(load_source_manifest(book.path()));
  write_text(book / "knowledge/source-manifest.json", R"({"files": [{"path": 3}]})");
  EXPECT_FALSE(load_source_manifest(book.path()));
  write_text(book / "knowledge/source-manifest.json", "not json");
  EXPECT_FALSE(load_source_manifest(book.path()));
}

}  // namespace
}  // namespace lf
