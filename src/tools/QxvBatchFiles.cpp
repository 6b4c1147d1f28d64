/*
 * Finds the input files of a batch run and the facts the run needs about them. CollectFiles takes
 * named files as given and hands each folder argument of a recursive run to a Walker. The Walker
 * lists each folder sorted by name and enters each folder once by canonical path. It keeps regular
 * files named .qxv or beginning with the UTF-16LE byte-order mark and a section header. ParseShard
 * and InShard split relative paths between machines by StableHash, and ReadEndedFiles reads the
 * path and exit status from each JSON line of an earlier report.
 */
#include "QxvBatchFiles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <algorithm>
#include <fstream>
#include <set>
#include <system_error>

namespace qxvtool::batch {

namespace fs = std::filesystem;

namespace {

// Enough for the byte-order mark, a few line breaks or spaces and the "[".
constexpr std::size_t kHeadBytes = 64;

// The suffix is lower-cased byte by byte, so "a.QXV" and "a.Qxv" match; a name with no extension
// gives an empty suffix and fails.
bool HasQxvSuffix(const fs::path& path) {
    std::string suffix = path.extension().string();
    std::transform(suffix.begin(), suffix.end(), suffix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return suffix == ".qxv";
}

// A file that is shorter than kHeadBytes, or that cannot be opened, yields a shorter or empty
// head, which BeginsAsQxv refuses when fewer than two bytes remain.
bool BeginsAsQxvFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(kHeadBytes, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return BeginsAsQxv(head);
}

// Path components are compared, not characters, so root /a/b holds /a/b/c but not /a/bc.
bool IsInside(const fs::path& canonical, const fs::path& root) {
    const auto [rootEnd, unused] =
        std::mismatch(root.begin(), root.end(), canonical.begin(), canonical.end());
    return rootEnd == root.end();
}

class Walker {
public:
    Walker(const WalkOptions& options, WalkResult& result) : m_options(options), m_result(result) {}

    // The state is reset for each root, and the root itself is marked visited so that a link back
    // to it is not walked again.
    void WalkRoot(const fs::path& root) {
        std::error_code error;
        m_root = fs::canonical(root, error);
        m_visited.clear();
        m_visited.insert(m_root);
        Walk(root, std::string());
    }

private:
    // The whole listing is read before any entry is visited, so it can be sorted by name and the
    // file order does not depend on the file system. A read error drops the folder and records a
    // problem. relativeFolder is empty for the root, or else ends in '/'.
    void Walk(const fs::path& folder, const std::string& relativeFolder) {
        std::vector<fs::directory_entry> entries;
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            entries.push_back(*it);
        }
        if (error) {
            m_result.problems.push_back({folder, error.message()});
            return;
        }
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.path().filename() < b.path().filename();
        });
        for (const fs::directory_entry& entry : entries) {
            const std::string relative = relativeFolder + entry.path().filename().string();
            Visit(entry, relative);
        }
    }

    void Visit(const fs::directory_entry& entry, const std::string& relative) {
        std::error_code error;
        // A dangling link is skipped. With followSymlinks off, a link whose target lies outside
        // the canonical root is skipped too.
        if (entry.is_symlink(error)) {
            const fs::path target = fs::canonical(entry.path(), error);
            if (error || (!m_options.followSymlinks && !IsInside(target, m_root))) {
                return; // dangling, or leading out of the tree unasked
            }
        }
        const fs::file_status status = entry.status(error); // through a link
        if (error) {
            return;
        }
        if (fs::is_directory(status)) {
            // A folder reached twice (through a link, or a loop of links) is walked once.
            if (m_visited.insert(fs::canonical(entry.path(), error)).second && !error) {
                Walk(entry.path(), relative + '/');
            }
            return;
        }
        // The suffix is checked first, so only files without it are opened to read their head.
        if (fs::is_regular_file(status) &&
            (HasQxvSuffix(entry.path()) || BeginsAsQxvFile(entry.path()))) {
            m_result.files.push_back({entry.path(), relative, entry.file_size(error)});
        }
    }

    const WalkOptions& m_options;
    WalkResult& m_result;
    fs::path m_root;
    std::set<fs::path> m_visited;
};

} // namespace

// Worked: bytes FF FE 0D 00 0A 00 5B 00 pass the mark, CR and LF, then meet "[" and return true.
// Any other character, a nonzero high byte, or running out of bytes returns false.
bool BeginsAsQxv(std::string_view head) {
    if (head.size() < 2 || static_cast<unsigned char>(head[0]) != 0xFF ||
        static_cast<unsigned char>(head[1]) != 0xFE) {
        return false;
    }
    for (std::size_t at = 2; at + 1 < head.size(); at += 2) {
        const char unit = head[at];
        if (head[at + 1] != '\0') {
            return false;
        }
        if (unit == '[') {
            return true;
        }
        if (unit != '\r' && unit != '\n' && unit != ' ' && unit != '\t') {
            return false;
        }
    }
    return false;
}

WalkResult CollectFiles(const std::vector<fs::path>& arguments, const WalkOptions& options) {
    WalkResult result;
    Walker walker(options, result);
    for (const fs::path& argument : arguments) {
        std::error_code error;
        // Without recursive, or when the folder check fails, the argument is taken as a file whose
        // relative name is its file name, with size 0 on error.
        if (options.recursive && fs::is_directory(argument, error)) {
            walker.WalkRoot(argument);
            continue;
        }
        // A file given by name is taken whatever it is; its own run says what is wrong.
        const std::uintmax_t size = fs::file_size(argument, error);
        result.files.push_back({argument, argument.filename().string(), error ? 0 : size});
    }
    return result;
}

// Each side must be one to nine digits, which keeps the value far from overflow. "2/3" parses,
// while "0/3", "4/3", "/3" and "1/3/4" fail.
std::optional<Shard> ParseShard(std::string_view text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const auto number = [](std::string_view digits) -> std::optional<std::uint64_t> {
        if (digits.empty() || digits.size() > 9) {
            return std::nullopt;
        }
        std::uint64_t value = 0;
        for (const char c : digits) {
            if (c < '0' || c > '9') {
                return std::nullopt;
            }
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return value;
    };
    const std::optional<std::uint64_t> index = number(text.substr(0, slash));
    const std::optional<std::uint64_t> count = number(text.substr(slash + 1));
    if (!index || !count || *index < 1 || *index > *count) {
        return std::nullopt;
    }
    return Shard{*index, *count};
}

std::uint64_t StableHash(std::string_view relative) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : relative) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

// With shard 2/3, a path whose hash leaves remainder 1 when divided by 3 belongs, so each path
// falls in exactly one shard of a given count.
bool InShard(std::string_view relative, const Shard& shard) {
    return StableHash(relative) % shard.count == shard.index - 1;
}

std::optional<std::map<std::string, int>> ReadEndedFiles(const fs::path& report) {
    std::map<std::string, int> ended;
    std::error_code error;
    if (!fs::exists(report, error)) {
        return ended;
    }
    std::ifstream in(report, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string line;
    while (std::getline(in, line)) {
        const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(line));
        const QJsonObject entry = json.object();
        if (!json.isObject() || !entry.value("path").isString() ||
            !entry.value("exit").isDouble()) {
            continue;
        }
        // A later line for the same path overwrites an earlier one, so the last exit recorded
        // wins.
        ended[entry.value("path").toString().toStdString()] = entry.value("exit").toInt();
    }
    return ended;
}

} // namespace qxvtool::batch
