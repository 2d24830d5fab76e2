#include "services/knowledge/index_stamps.h"

#include "core/json.h"
#include "core/written_json.h"

namespace lf {

namespace {

void append_stamp(std::string& text, const FileStamp& stamp) {
  text += ",\n      \"size\": " + std::to_string(stamp.size);
  text += ",\n      \"mtimeNs\": " + std::to_string(stamp.mtime_ns);
  text += ",\n      \"inode\": " + std::to_string(stamp.inode);
}

template <typename Item, typename Append>
void append_list(std::string& text, const std::vector<Item>& items, Append append_members) {
  if (items.empty()) {
    text += "[]";
    return;
  }
  text += "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    text += i == 0 ? "\n    {\n      " : ",\n    {\n      ";
    append_members(items[i]);
    text += "\n    }";
  }
  text += "\n  ]";
}

bool scan_stamp(WrittenJsonScanner& scan, FileStamp& stamp) {
  std::uint64_t mtime = 0;
  if (!scan.literal(",\n      \"size\": ") || !scan.unsigned_number(stamp.size) ||
      !scan.literal(",\n      \"mtimeNs\": ") || !scan.signed_number(mtime) ||
      !scan.literal(",\n      \"inode\": ") || !scan.unsigned_number(stamp.inode)) {
    return false;
  }
  stamp.mtime_ns = static_cast<std::int64_t>(mtime);
  return true;
}

// Scans "[]" or the entries of a list as `append_list` writes them.
template <typename Item, typename ScanMembers>
bool scan_list(WrittenJsonScanner& scan, std::vector<Item>& items, ScanMembers scan_members) {
  if (scan.literal("[]")) return true;
  if (!scan.literal("[")) return false;
  for (bool first = true;; first = false) {
    if (!scan.literal(first ? "\n    {\n      " : ",\n    {\n      ")) return false;
    if (!scan_members(items.emplace_back()) || !scan.literal("\n    }")) return false;
    if (scan.literal("\n  ]")) return true;
  }
}

// The file as `index_stamps_text` writes it, without building a document.
std::optional<IndexStamps> read_written(std::string_view text) {
  WrittenJsonScanner scan(text);
  IndexStamps stamps;
  std::uint64_t built = 0;
  if (!scan.literal("{\n  \"version\": 2,\n  \"source\": ")) return std::nullopt;
  if (!scan.literal("null") && !scan.text(stamps.source.emplace())) return std::nullopt;
  if (!scan.literal(",\n  \"builtAtNs\": ") || !scan.signed_number(built) || !scan.literal(",\n  \"files\": ")) {
    return std::nullopt;
  }
  stamps.built_at_ns = static_cast<std::int64_t>(built);
  bool files = scan_list(scan, stamps.files, [&](StampedFile& file) {
    return scan.literal("\"path\": ") && scan.text(file.path) && scan_stamp(scan, file.stamp);
  });
  if (!files || !scan.literal(",\n  \"chapters\": ")) return std::nullopt;
  bool chapters = scan_list(scan, stamps.chapters, [&](StampedChapter& chapter) {
    if (!scan.literal("\"file\": ") || !scan.text(chapter.file) || !scan.literal(",\n      \"id\": ") ||
        !scan.text(chapter.id) || !scan.literal(",\n      \"title\": ") || !scan.text(chapter.title) ||
        !scan.literal(",\n      \"factCount\": ") || !scan.unsigned_number(chapter.fact_count)) {
      return false;
    }
    FileStamp stamp;
    WrittenJsonScanner at_stamp = scan;
    if (scan_stamp(at_stamp, stamp)) {
      scan = at_stamp;
      chapter.stamp = stamp;
    }
    return true;
  });
  if (!chapters || !scan.literal("\n}") || !scan.at_end()) return std::nullopt;
  return stamps;
}

std::optional<FileStamp> stamp_member(const Json& entry) {
  auto size = entry.find("size");
  auto mtime = entry.find("mtimeNs");
  auto inode = entry.find("inode");
  if (size == entry.end() || !size->is_number_unsigned() || mtime == entry.end() || !mtime->is_number_integer() ||
      inode == entry.end() || !inode->is_number_unsigned()) {
    return std::nullopt;
  }
  return FileStamp{size->get<std::uint64_t>(), mtime->get<std::int64_t>(), inode->get<std::uint64_t>()};
}

const Json* text_member(const Json& entry, const char* key) {
  auto found = entry.find(key);
  return found != entry.end() && found->is_string() ? &*found : nullptr;
}

// Any other layout, through the general reader; members are checked one by one.
std::optional<IndexStamps> read_general(std::string_view text) {
  Json root;
  if (!parse_json(text, root) || !root.is_object()) return std::nullopt;
  auto source = root.find("source");
  auto built = root.find("builtAtNs");
  auto files = root.find("files");
  if (source == root.end() || !(source->is_string() || source->is_null()) || built == root.end() ||
      !built->is_number_integer() || files == root.end() || !files->is_array()) {
    return std::nullopt;
  }
  IndexStamps stamps;
  if (source->is_string()) stamps.source = source->get<std::string>();
  stamps.built_at_ns = built->get<std::int64_t>();
  for (const Json& entry : *files) {
    const Json* path = entry.is_object() ? text_member(entry, "path") : nullptr;
    std::optional<FileStamp> stamp = entry.is_object() ? stamp_member(entry) : std::nullopt;
    if (!path || !stamp) {
      stamps.files.clear();
      break;
    }
    stamps.files.push_back({path->get<std::string>(), *stamp});
  }
  auto chapters = root.find("chapters");
  if (chapters == root.end() || !chapters->is_array()) return stamps;
  for (const Json& entry : *chapters) {
    const Json* file = entry.is_object() ? text_member(entry, "file") : nullptr;
    const Json* id = entry.is_object() ? text_member(entry, "id") : nullptr;
    const Json* title = entry.is_object() ? text_member(entry, "title") : nullptr;
    auto count = entry.is_object() ? entry.find("factCount") : entry.end();
    if (!file || !id || !title || count == entry.end() || !count->is_number_unsigned()) {
      stamps.chapters.clear();
      break;
    }
    stamps.chapters.push_back({file->get<std::string>(), id->get<std::string>(), title->get<std::string>(),
                               count->get<std::uint64_t>(), stamp_member(entry)});
  }
  return stamps;
}

}  // namespace

std::string index_stamps_text(const IndexStamps& stamps) {
  std::string text = "{\n  \"version\": 2,\n  \"source\": ";
  if (stamps.source) {
    append_json_text(text, *stamps.source);
  } else {
    text += "null";
  }
  text += ",\n  \"builtAtNs\": " + std::to_string(stamps.built_at_ns);
  text += ",\n  \"files\": ";
  append_list(text, stamps.files, [&](const StampedFile& file) {
    text += "\"path\": ";
    append_json_text(text, file.path);
    append_stamp(text, file.stamp);
  });
  text += ",\n  \"chapters\": ";
  append_list(text, stamps.chapters, [&](const StampedChapter& chapter) {
    text += "\"file\": ";
    append_json_text(text, chapter.file);
    text += ",\n      \"id\": ";
    append_json_text(text, chapter.id);
    text += ",\n      \"title\": ";
    append_json_text(text, chapter.title);
    text += ",\n      \"factCount\": " + std::to_string(chapter.fact_count);
    if (chapter.stamp) append_stamp(text, *chapter.stamp);
  });
  text += "\n}";
  return text;
}

std::optional<IndexStamps> parse_index_stamps(std::string_view text) {
  if (std::optional<IndexStamps> written = read_written(text)) return written;
  return read_general(text);
}

}  // namespace lf
