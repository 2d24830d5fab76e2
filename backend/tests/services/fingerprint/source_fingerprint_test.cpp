// The change check's tree fingerprint and the per-file manifest kept beside a book's knowledge.

#include "services/fingerprint/source_fingerprint.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include "core/hash.h"
#include "services/fingerprint/source_manifest.h"
#include "services/fingerprint/source_manifest.records.h"
#include "support/test_support.h"

namespace lf {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::write_text;

// The expected digest is written out rather than computed, so a change to the recipe shows even if
// the hashing helper changes along with it.
TEST(SourceFingerprint, HashesPathThenContentAndLeavesOutSkippedAndHiddenEntries) {
  TempDir tree;
  write_text(tree / "a.txt", "hi");
  write_text(tree / ".env", "SECRET=1");
  write_text(tree / "node_modules/x.js", "x");
  write_text(tree / "build/y.txt", "y");
  SourceFingerprint fingerprint = fingerprint_source_tree(tree.path(), ContentHashes::Skip);
  EXPECT_EQ(fingerprint.digest, "5fc5b37c1492b8499e08ea1f6f91e40601d66c97bb8ee23838d4e4354b7f6c6a");
  EXPECT_EQ(fingerprint.files(), std::vector<std::string>{"a.txt"});
  // Skip leaves out only the per-file hashes; the digest and the file list are still filled in.
  EXPECT_TRUE(fingerprint.content_hashes().empty());
}

TEST(SourceFingerprint, SkipsFoldersAtAnyDepthButTakesFilesWithTheirNames) {
  TempDir tree;
  write_text(tree / "src/build/deep.rs", "deep");
  write_text(tree / "src/.github/ci.yml", "ci");
  // Here "build" is a file, so it stays, while the folder of that name under src drops everything
  // below it. The rule looks at the kind of entry as well as its name.
  write_text(tree / "tools/build", "a file named build");
  SourceFingerprint fingerprint = fingerprint_source_tree(tree.path(), ContentHashes::Compute);
  EXPECT_EQ(fingerprint.files(), std::vector<std::string>{"tools/build"});
  // Path and content are joined with nothing between them, and no newline or length is added.
  EXPECT_EQ(fingerprint.digest, sha256_hex("tools/builda file named build"));
  EXPECT_EQ(fingerprint.content_hashes().at("tools/build"), fast_content_hash("a file named build"));
  // The two texts differ only in their last letter, which shows that the fast hash covers the end
  // of the content.
  EXPECT_NE(fast_content_hash("a file named build"), fast_content_hash("a file named buile"));
  // Manifests of the first version compare SHA-256 hashes.
  EXPECT_EQ(fingerprint_source_tree(tree.path(), ContentHashes::Sha256).content_hashes().at("tools/build"),
            sha256_hex("a file named build"));
}

TEST(SourceFingerprint, NeverFollowsLinksAndReadsOnlyRegularFiles) {
  TempDir outside;
  write_text(outside / "secret.txt", "outside");
  TempDir tree;
  write_text(tree / "kept.txt", "k");
  fs::create_symlink(outside / "secret.txt", tree / "file-link.txt");
  fs::create_directory_symlink(outside.path(), tree / "folder-link");
  ASSERT_EQ(::mkfifo((tree / "pipe.rs").c_str(), 0600), 0);  // would block a reader that waited on it
  SourceFingerprint fingerprint = fingerprint_source_tree(tree.path(), ContentHashes::Compute);
  EXPECT_EQ(fingerprint.files(), std::vector<std::string>{"kept.txt"});
  // Only the path "kept.txt" and its content "k" are hashed. The links and the pipe add nothing,
  // not even their names.
  EXPECT_EQ(fingerprint.digest, sha256_hex("kept.txtk"));
}

TEST(SourceFingerprint, AnUnreadableFileKeepsItsPathInTheDigest) {
  // Root ignores permission bits, so the file would be read and the expectations below would not
  // hold.
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
  TempDir tree;
  write_text(tree / "locked.rs", "content");
  fs::permissions(tree / "locked.rs", fs::perms::none);
  SourceFingerprint fingerprint = fingerprint_source_tree(tree.path(), ContentHashes::Compute);
  // The file is missing from the list, yet its path alone still feeds the digest. A tree with an
  // unreadable file therefore differs from one without that file.
  EXPECT_TRUE(fingerprint.files().empty());
  EXPECT_EQ(fingerprint.digest, sha256_hex("locked.rs"));
}

TEST(SourceFingerprint, ARootNamedLikeASkippedOrHiddenFolderYieldsNothing) {
  TempDir parent;
  // The skip rules apply to the root's own name too, so a.rs is not reached under either root, and
  // both give the same digest.
  for (const char* name : {"build", ".hidden"}) {
    write_text(parent / name / "a.rs", "a");
    SourceFingerprint fingerprint = fingerprint_source_tree(parent / name, ContentHashes::Skip);
    EXPECT_TRUE(fingerprint.files().empty()) << name;
    EXPECT_EQ(fingerprint.digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855") << name;
    // A trailing separator does not hide the root's name.
    EXPECT_TRUE(fingerprint_source_tree(fs::path((parent / name).string() + "/"), ContentHashes::Skip).files().empty());
  }
}

TEST(SourceManifest, ChangedFilesAreAddedRemovedOrEditedOnes) {
  SourceManifest recorded;
  recorded.files = {{"a.rs", "1", std::nullopt}, {"b.rs", "2", std::nullopt}, {"gone.rs", "3", std::nullopt}};
  std::map<std::string, std::string> now{{"a.rs", "1"}, {"b.rs", "changed"}, {"new.rs", "4"}};
  // b.rs has another hash, gone.rs is missing now and new.rs was not recorded; a.rs matches and is
  // left out. The names come back in path order, with the three kinds of change mixed together.
  EXPECT_EQ(files_changed_since(recorded, now), (std::vector<std::string>{"b.rs", "gone.rs", "new.rs"}));
  std::map<std::string, std::string> same{{"a.rs", "1"}, {"b.rs", "2"}, {"gone.rs", "3"}};
  EXPECT_TRUE(files_changed_since(recorded, same).empty());
}

TEST(SourceManifest, RecordsAndReloadsTheTreesContentHashes) {
  TempDir tree;
  TempDir book;
  write_text(tree / "src/中.rs", "fn main() {}\n");
  write_text(tree / "target/out.o", "x");
  // This writes knowledge/source-manifest.json under the book folder, which is where the load
  // below looks for it.
  ASSERT_TRUE(record_source_manifest(book.path(), tree.path()));
  std::optional<SourceManifest> manifest = load_source_manifest(book.path());
  ASSERT_TRUE(manifest);
  ASSERT_EQ(manifest->files.size(), 1u);
  EXPECT_EQ(manifest->files[0].path, "src/中.rs");
  EXPECT_EQ(manifest->files[0].hash, fast_content_hash("fn main() {}\n"));
  struct stat info {};
  ASSERT_EQ(::lstat((tree / "src/中.rs").c_str(), &info), 0);
  ASSERT_TRUE(manifest->files[0].stamp);
  // The size counts bytes: "fn main() {}" is 12 and the newline makes 13.
  EXPECT_EQ(manifest->files[0].stamp->size, 13u);
  EXPECT_EQ(manifest->files[0].stamp->inode, info.st_ino);
  // The stamp holds one signed count of nanoseconds, seconds times 1,000,000,000 plus the
  // remainder. Rounding to whole seconds would lose edits made within the same second.
  EXPECT_EQ(manifest->files[0].stamp->mtime_ns, info.st_mtim.tv_sec * 1'000'000'000LL + info.st_mtim.tv_nsec);
  // The recorded digest equals one taken afresh, which is what lets a later check of an unchanged
  // tree answer from the record.
  EXPECT_EQ(manifest->digest, fingerprint_source_tree(tree.path(), ContentHashes::Skip).digest);
  Json written;
  ASSERT_TRUE(parse_json(testing::read_text(book / "knowledge/source-manifest.json"), written));
  EXPECT_EQ(written["version"], 2);
  EXPECT_EQ(written["hash"], "xxh3");
  // The hash sits under a member named after its kind, so the top-level "hash" value tells a
  // reader which member to look for in each entry.
  EXPECT_EQ(written["files"][0]["xxh3"], fast_content_hash("fn main() {}\n"));
}

// Sets a file's modification time well before now, as for a tree checked out earlier.
void age(const fs::path& file, int seconds = 60) {
  struct stat info {};
  ASSERT_EQ(::lstat(file.c_str(), &info), 0);
  // utimensat takes the access time first and the modification time second. Both are moved back by
  // the same amount, and their nanoseconds are kept.
  timespec times[2] = {info.st_atim, info.st_mtim};
  times[0].tv_sec -= seconds;
  times[1].tv_sec -= seconds;
  // A failed ASSERT in this helper returns from the helper only; the calling test is marked failed
  // but carries on.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The digest by its definition: SHA-256 over path then content of each file in walk order.
std::string digest_by_definition(const TempDir& tree, const std::vector<std::string>& walk_order) {
  // One string is built from whole files, with no threads or streaming, to compare with the digest
  // under test. The order of the list matters: swapping two paths changes the stream and so the
  // hash.
  std::string stream;
  for (const std::string& path : walk_order) stream += path + testing::read_text(tree / path);
  return sha256_hex(stream);
}

TEST(SourceFingerprint, ManyFilesReadAheadInParallelStillDigestInWalkOrder) {
  TempDir tree;
  for (int i = 0; i < 300; ++i) {
    // The 300 files spread over d0 to d6, with sizes from i * 37 % 5000. File 0 is empty, file 1
    // holds 37 letters 'b', and file 140 wraps round to 180 bytes. Uneven sizes let parallel reads
    // finish out of order.
    write_text(tree / ("d" + std::to_string(i % 7)) / ("f" + std::to_string(i) + ".rs"),
               std::string(static_cast<std::size_t>(i * 37 % 5000), static_cast<char>('a' + i % 26)));
  }
  // One file above the size held in memory is streamed in its place in the order.
  write_text(tree / "d3/large.bin", std::string(9 * 1024 * 1024, 'L') + "end");
  SourceFingerprint fingerprint = fingerprint_source_tree(tree.path(), ContentHashes::Compute);
  // The 300 small files and the large one make 301, and files_read must agree, so none is skipped
  // or counted twice.
  ASSERT_EQ(fingerprint.files().size(), 301u);
  EXPECT_EQ(fingerprint.files_read, 301u);
  EXPECT_EQ(fingerprint.digest, digest_by_definition(tree, fingerprint.files()));
  // The text ends in "end" after the run of L, so losing or repeating the last part of the
  // streamed file would change this hash.
  EXPECT_EQ(fingerprint.content_hashes().at("d3/large.bin"), fast_content_hash(std::string(9 * 1024 * 1024, 'L') + "end"));
  EXPECT_EQ(fingerprint.content_hashes().at("d1/f1.rs"), fast_content_hash(std::string(37, 'b')));
}

TEST(SourceManifest, AnUnchangedTreeIsCheckedWithoutReadingAFile) {
  TempDir tree;
  TempDir book;
  for (const char* name : {"a.rs", "src/b.rs", "src/c/d.rs"}) {
    write_text(tree / name, std::string("content of ") + name);
    // Without ageing, the files would be as new as the record, and the check for zero reads below
    // would fail as it does for the freshly written file further down.
    age(tree / name);
  }
  ASSERT_TRUE(record_source_manifest(book.path(), tree.path()));
  std::optional<SourceManifest> manifest = load_source_manifest(book.path());
  ASSERT_TRUE(manifest);
  // Taken without a manifest, so this digest comes from reading the files and is independent of
  // the recorded one.
  const std::string fresh = fingerprint_source_tree(tree.path(), ContentHashes::Skip).digest;

  // With all stamps matching, the digest and the content hashes are both answered from the
  // manifest. The hashes must still be filled in, because files_changed_since compares them and
  // would report absent paths as removed.
  SourceFingerprint unchanged = fingerprint_source_tree(tree.path(), ContentHashes::Compute, &*manifest);
  EXPECT_EQ(unchanged.files_read, 0u);
  EXPECT_EQ(unchanged.digest, fresh);
  EXPECT_EQ(unchanged.content_hashes().at("src/b.rs"), fast_content_hash("content of src/b.rs"));
  EXPECT_TRUE(files_changed_since(*manifest, unchanged.content_hashes()).empty());

  // An edit changes the stamp: the tree is read again and the edited file named.
  write_text(tree / "src/b.rs", "edited");
  age(tree / "src/b.rs", 30);
  SourceFingerprint edited = fingerprint_source_tree(tree.path(), ContentHashes::Compute, &*manifest);
  // One changed stamp costs three reads. The digest is a single hash over all contents in order,
  // so the two unchanged files must be read again to rebuild it.
  EXPECT_EQ(edited.files_read, 3u);
  EXPECT_EQ(edited.digest, digest_by_definition(tree, edited.files()));
  EXPECT_NE(edited.digest, fresh);
  EXPECT_EQ(files_changed_since(*manifest, edited.content_hashes()), std::vector<std::string>{"src/b.rs"});

  // A file written just now may change again within its time stamp: its record is not trusted.
  write_text(tree / "src/c/d.rs", "content of src/c/d.rs");
  // This record replaces the earlier one and already holds the edited b.rs, so later comparisons
  // no longer name that file.
  ASSERT_TRUE(record_source_manifest(book.path(), tree.path()));
  std::optional<SourceManifest> racy = load_source_manifest(book.path());
  ASSERT_TRUE(racy);
  SourceFingerprint again = fingerprint_source_tree(tree.path(), ContentHashes::Compute, &*racy);
  // Nothing changed after the record was made, yet the files are read again: a stamp as recent as
  // the record cannot prove that the content stayed the same.
  EXPECT_EQ(again.files_read, 3u);
  EXPECT_EQ(again.digest, digest_by_definition(tree, again.files()));

  // A removed file changes the set: nothing recorded is reused for the digest.
  fs::remove(tree / "a.rs");
  SourceFingerprint removed = fingerprint_source_tree(tree.path(), ContentHashes::Compute, &*racy);
  EXPECT_EQ(removed.digest, digest_by_definition(tree, removed.files()));
  // Only a.rs is named. The other two still have the hashes recorded a moment ago, even though the
  // digest had to be computed anew.
  EXPECT_EQ(files_changed_since(*racy, removed.content_hashes()), std::vector<std::string>{"a.rs"});
}

TEST(SourceManifest, AFirstVersionManifestIsComparedByItsSha256Hashes) {
  TempDir tree;
  TempDir book;
  write_text(tree / "a.rs", "a");
  write_text(tree / "b.rs", "b");
  // This layout has no "hash" member and no stamps. The entry for b.rs holds the hash of another
  // text, so it must show as changed while a.rs does not.
  write_text(book / "knowledge/source-manifest.json",
             R"({"version":1,"files":[{"path":"a.rs","sha256":")" + sha256_hex("a") +
                 R"("},{"path":"b.rs","sha256":")" + sha256_hex("old b") + R"("}]})");
  std::optional<SourceManifest> manifest = load_source_manifest(book.path());
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->hash_kind, ContentHashes::Sha256);
  // The manifest's own kind is passed on, because hashes of different kinds never match and every
  // file would then look edited.
  SourceFingerprint now = fingerprint_source_tree(tree.path(), manifest->hash_kind, &*manifest);
  EXPECT_EQ(files_changed_since(*manifest, now.content_hashes()), std::vector<std::string>{"b.rs"});
}

TEST(SourceManifest, AMissingOrBrokenManifestCountsAsNone) {
  TempDir book;
  // Three cases give an empty result instead of an error: no file at all, an entry whose path is a
  // number, and text that is not JSON.
  EXPECT_FALSE(load_source_manifest(book.path()));
  write_text(book / "knowledge/source-manifest.json", R"({"files": [{"path": 3}]})");
  EXPECT_FALSE(load_source_manifest(book.path()));
  write_text(book / "knowledge/source-manifest.json", "not json");
  EXPECT_FALSE(load_source_manifest(book.path()));
}


// What a manifest text reads as, in short: kind, digest, recording time, then each file as
// "path=hash" with "@size/mtime/inode" when stamped; or the refusal.
std::string read_in_short(std::string_view text) {
  // A missing digest or order hash prints as "-". A full entry reads like "a.rs=1@3/-4/5": hash 1,
  // size 3, time -4, inode 5.
  Result<SourceManifest> manifest = read_source_manifest(text);
  if (!manifest) return "refused";
  std::string out = manifest->hash_kind == ContentHashes::Sha256 ? "sha256" : "xxh3";
  out += " digest=" + manifest->digest.value_or("-") + " order=" + manifest->order_hash.value_or("-") +
         " at=" + std::to_string(manifest->recorded_at_ns);
  for (const ManifestFile& file : manifest->files) {
    out += " " + file.path + "=" + file.hash;
    if (file.stamp) {
      out += "@" + std::to_string(file.stamp->size) + "/" + std::to_string(file.stamp->mtime_ns) + "/" +
             std::to_string(file.stamp->inode);
    }
  }
  return out;
}

TEST(SourceManifest, ReadsItsTextAsTheDocumentSaysWhateverTheLayout) {
  // These 130 nested arrays are well-formed JSON and sit in a member the manifest does not use, so
  // the refusal comes from depth alone.
  const std::string deep = std::string(130, '[') + std::string(130, ']');
  // A stamp needs size, time and inode together, so an entry with only an inode reads as
  // unstamped. A wrong-typed duplicate also wins: inode 5 followed by [5] leaves b.rs without a
  // stamp. Entries are stricter: one without a path or without the hash of the chosen kind refuses
  // the whole manifest.
  const std::vector<std::pair<std::string, std::string>> cases = {
      // As written, and with the members in another order and extra members passed over.
      {R"({"version":2,"hash":"xxh3","digest":"d","orderHash":"o","recordedAtNs":7,
           "files":[{"path":"a.rs","xxh3":"1","size":3,"mtimeNs":-4,"inode":5}]})",
       "xxh3 digest=d order=o at=7 a.rs=1@3/-4/5"},
      {"\xEF\xBB\xBF  {\"files\":[{\"inode\":5,\"xxh3\":\"1\",\"note\":{\"path\":[1]},\"path\":\"a.rs\"}],"
       "\"extra\":{\"files\":3},\"hash\":\"xxh3\"}\n",
       "xxh3 digest=- order=- at=0 a.rs=1"},
      // The first version compares SHA-256 hashes; any other kind counts as the first version.
      {R"({"version":1,"files":[{"path":"a.rs","sha256":"s","xxh3":"x"}]})", "sha256 digest=- order=- at=0 a.rs=s"},
      {R"({"hash":"md5","files":[{"path":"a.rs","sha256":"s"}]})", "sha256 digest=- order=- at=0 a.rs=s"},
      // A later duplicate wins, for members, entries' members and the list itself.
      {R"({"hash":"xxh3","files":[{"path":"gone.rs","xxh3":"0"}],"files":[{"path":"x","path":"b.rs","xxh3":"2"}],
           "digest":"first","digest":"second"})",
       "xxh3 digest=second order=- at=0 b.rs=2"},
      {R"({"hash":3,"hash":"xxh3","files":[{"path":"a.rs","xxh3":"1"}]})", "xxh3 digest=- order=- at=0 a.rs=1"},
      {R"({"hash":"xxh3","hash":null,"files":[{"path":"a.rs","sha256":"s"}]})", "sha256 digest=- order=- at=0 a.rs=s"},
      // A member of the wrong type counts as missing: no stamp, no digest, time 0.
      {R"({"hash":"xxh3","digest":5,"recordedAtNs":1.5,"files":[{"path":"a.rs","xxh3":"1","size":"3","mtimeNs":4,"inode":5},
           {"path":"b.rs","xxh3":"2","size":3,"mtimeNs":4,"inode":5,"inode":[5]}]})",
       "xxh3 digest=- order=- at=0 a.rs=1 b.rs=2"},
      // Out of order: sorted, the later of two equal paths kept.
      {R"({"hash":"xxh3","files":[{"path":"b.rs","xxh3":"1"},{"path":"a.rs","xxh3":"2"},{"path":"b.rs","xxh3":"3"}]})",
       "xxh3 digest=- order=- at=0 a.rs=2 b.rs=3"},
      // Refused: not a manifest, not JSON, or too deep anywhere.
      {R"({"hash":"xxh3","files":{"path":"a.rs","xxh3":"1"}})", "refused"},
      {R"({"hash":"xxh3","files":[{"path":"a.rs","xxh3":"1"}],"files":null})", "refused"},
      {R"({"hash":"xxh3","files":[{"path":"a.rs","xxh3":"1"},["b.rs"]]})", "refused"},
      {R"({"hash":"xxh3","files":[{"path":"a.rs","xxh3":"1"},"b.rs"]})", "refused"},
      {R"({"hash":"xxh3","files":[{"path":"a.rs","sha256":"1"}]})", "refused"},
      {R"({"hash":"xxh3","files":[{"path":7,"xxh3":"1"}]})", "refused"},
      {R"([{"files":[]}])", "refused"},
      {R"({"hash":"xxh3"})", "refused"},
      {"", "refused"},
      {R"({"files":[],})", "refused"},
      {R"({"files":[],"n":1e999})", "refused"},
      {"{\"files\":[{\"path\":\"\xC3\x28\",\"sha256\":\"1\"}]}", "refused"},
      {R"({"files":[],"x":)" + deep + "}", "refused"},
      {R"({"files":[]})", "sha256 digest=- order=- at=0"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(read_in_short(text), expected) << text;
}


// Turns a manifest already in memory into one line, so that two manifests can be compared, and a
// mismatch printed, as plain strings.
std::string in_short(const SourceManifest& manifest) {
  std::string out = manifest.hash_kind == ContentHashes::Sha256 ? "sha256" : "xxh3";
  out += " digest=" + manifest.digest.value_or("-") + " order=" + manifest.order_hash.value_or("-") +
         " at=" + std::to_string(manifest.recorded_at_ns);
  for (const ManifestFile& file : manifest.files) {
    out += " " + file.path + "=" + file.hash;
    if (file.stamp) {
      out += "@" + std::to_string(file.stamp->size) + "/" + std::to_string(file.stamp->mtime_ns) + "/" +
             std::to_string(file.stamp->inode);
    }
  }
  return out;
}

TEST(SourceManifest, WhatIsWrittenReadsBackAsItWas) {
  auto manifest = [](ContentHashes kind, std::vector<ManifestFile> files) {
    SourceManifest out;
    out.hash_kind = kind;
    // Only the newer kind gets a digest, an order hash and a time. A SHA-256 manifest keeps the
    // defaults, as a first-version one would.
    if (kind == ContentHashes::Compute) {
      out.digest = std::string(64, 'd');
      out.order_hash = std::string(32, 'e');
      out.recorded_at_ns = 1'797'424'506'720'004'514;
    }
    out.files = std::move(files);
    return out;
  };
  const FileStamp stamp{16384, 1'797'424'503'227'017'233, 10'953'585};
  // The largest unsigned size and the lowest signed time must come back exactly. A reader that
  // went through floating point would round them.
  const FileStamp extremes{UINT64_MAX, INT64_MIN, 0};
  // The files in each case are already in path order. The reader sorts what it reads, so an
  // unsorted list would not come back as it was.
  const std::vector<SourceManifest> cases = {
      manifest(ContentHashes::Compute, {}),
      manifest(ContentHashes::Compute, {{"a.rs", "1", stamp}, {"src/b.rs", "2", extremes}, {"src/中.rs", "3", stamp}}),
      // Escaped characters in a path, and a file without a stamp.
      manifest(ContentHashes::Compute, {{"a \"quoted\" \\ name\t.rs", "1", stamp}, {"b.rs", "2", std::nullopt}}),
      manifest(ContentHashes::Sha256, {{"a.rs", std::string(64, 'f'), std::nullopt}}),
  };
  for (const SourceManifest& written : cases) {
    const std::string text = manifest_text(written);
    // The text must match the general pretty printer byte for byte, so a change to the layout has
    // to be made in both places.
    EXPECT_EQ(text, dump_pretty(to_json(written)));
    Result<SourceManifest> read = read_source_manifest(text);
    ASSERT_TRUE(read) << text;
    EXPECT_EQ(in_short(*read), in_short(written)) << text;
  }
}

// Manifests as earlier builds wrote them: the layouts this program writes are read as written,
// without building a document; any other goes through the general reader to the same records.
TEST(SourceManifest, OlderManifestsReadAsTheyWereWritten) {
  const std::string sha(64, 'a');
  // Each text is parsed and printed again, which gives it the written layout whatever the spacing
  // of the literal.
  struct Case {
    const char* name;
    std::string text;
    // Whether the direct scan accepts the text. False is not an error here: the general reader
    // must still give the expected records.
    bool as_written;
    std::string expected;
  } cases[] = {
      {"the first version, SHA-256 hashes and no stamps",
       dump_pretty(Json::parse(R"({"version": 1, "files": [{"path": "a.rs", "sha256": ")" + sha + R"("}]})")), true,
       "sha256 digest=- order=- at=0 a.rs=" + sha},
      {"the first version with stamps",
       dump_pretty(Json::parse(R"({"version": 1, "files": [{"path": "a.rs", "sha256": "s", "size": 1, "mtimeNs": 2, "inode": 3}]})")),
       true, "sha256 digest=- order=- at=0 a.rs=s@1/2/3"},
      {"a second version without a digest, a file without a stamp among stamped ones",
       dump_pretty(Json::parse(R"({"version": 2, "hash": "xxh3", "recordedAtNs": -5, "files": [
         {"path": "a.rs", "xxh3": "1"}, {"path": "b.rs", "xxh3": "2", "size": 1, "mtimeNs": 2, "inode": 3}]})")),
       true, "xxh3 digest=- order=- at=-5 a.rs=1 b.rs=2@1/2/3"},
      {"an escaped path, handed to the general reader",
       dump_pretty(Json::parse(R"({"version": 2, "hash": "xxh3", "digest": "d", "orderHash": "o", "recordedAtNs": 7,
         "files": [{"path": "a\"b.rs", "xxh3": "1", "size": 1, "mtimeNs": 2, "inode": 3}]})")),
       false, "xxh3 digest=d order=o at=7 a\"b.rs=1@1/2/3"},
      {"written files put out of order by hand",
       dump_pretty(Json::parse(R"({"version": 2, "hash": "xxh3", "recordedAtNs": 1, "files": [
         {"path": "b.rs", "xxh3": "1"}, {"path": "a.rs", "xxh3": "2"}, {"path": "b.rs", "xxh3": "3"}]})")),
       true, "xxh3 digest=- order=- at=1 a.rs=2 b.rs=3"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    StoredManifest stored;
    // The scan may accept records that are out of order. In the last case it takes b.rs, a.rs,
    // b.rs as they stand, and the full read then gives a.rs=2 and b.rs=3.
    EXPECT_EQ(scan_stored_manifest_text(test.text, stored), test.as_written);
    EXPECT_EQ(read_in_short(test.text), test.expected);
  }
}

TEST(SourceManifest, ALargeTreesManifestRoundTripsThroughItsWrittenLayout) {
  SourceManifest manifest;
  manifest.digest = std::string(64, 'd');
  manifest.order_hash = std::string(32, 'e');
  manifest.recorded_at_ns = 1'797'424'506'720'004'514;
  for (std::uint64_t i = 0; i < 40'000; ++i) {
    std::optional<FileStamp> stamp;
    // Entries 7, 1007 and so on up to 39007 get no stamp, which puts 40 unstamped files among the
    // stamped ones.
    if (i % 1000 != 7) stamp = FileStamp{i * 16, 1'797'424'503'227'017'233 + static_cast<std::int64_t>(i), 10'000'000 + i};
    manifest.files.push_back({"src/dir" + std::to_string(i / 100) + "/file" + std::to_string(i) + ".rs",
                              std::string(32, static_cast<char>('0' + i % 10)), stamp});
  }
  // Files are made in number order, but paths compare as text, so "src/dir10/" comes before
  // "src/dir2/". Without this sort the list read back would be in another order and the last check
  // would fail.
  std::sort(manifest.files.begin(), manifest.files.end(),
            [](const ManifestFile& a, const ManifestFile& b) { return a.path < b.path; });
  const std::string text = manifest_text(manifest);
  StoredManifest stored;
  // The result read further down would be the same through the general reader, so only this check
  // shows that the direct scan handles a manifest of this size.
  ASSERT_TRUE(scan_stored_manifest_text(text, stored)) << "read as written, without building a document";
  EXPECT_EQ(stored.files.size(), manifest.files.size());
  Result<SourceManifest> read = read_source_manifest(text);
  ASSERT_TRUE(read);
  // All 40,000 entries are compared as one string, which covers order, hashes and stamps together.
  EXPECT_EQ(in_short(*read), in_short(manifest));
}

}  // namespace
}  // namespace lf
