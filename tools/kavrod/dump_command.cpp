// kavrod dump FILE: a command stream, a KELPO job or a page-store file as JSON lines,
// one object per record: {"offset": 0, "op": "F6FF", "length": 0, ...its fields} for a
// stream, the items of the KELPO reader (docs/kelpo.md) for the other two. Input that
// breaks off or holds a record that does not fit its layout prints the records before
// the fault and then one error line with the fault's offset, and fails. An empty file fails too,
// and so does an image or document of another format, named by its first bytes.
#include <sys/mman.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "../read_file.h"
#include "kavrod.h"
#include "kelpo_reader.h"
#include "stream_reader.h"

namespace kavrod {

namespace {

size_t l_read(void* context, void* buffer, size_t count) {
    return std::fread(buffer, 1, count, static_cast<FILE*>(context));
}

struct File {
    FILE* f = nullptr;
    ~File() {
        if (f != nullptr)
            std::fclose(f);
    }
};

int l_dump_stream(const Arguments& args, const std::string& path, int fd) {
    File file;
    file.f = fdopen(fd, "rb");
    if (file.f == nullptr) {
        ::close(fd);
        return args.fail("cannot read '" + path + "': " + std::strerror(errno));
    }
    kavstream::StreamReader reader(l_read, file.f);
    kavstream::ObjectHeader header{};
    std::vector<uint8_t> payload;
    for (;;) {
        const uint64_t offset = reader.offset();
        const auto result = reader.next(header, payload);
        if (result == kavstream::StreamReader::Result::End)
            break;
        if (result == kavstream::StreamReader::Result::Fault) {
            if (std::ferror(file.f))
                return args.fail("cannot read '" + path + "': " + std::strerror(errno));
            std::fflush(stdout);
            return args.fail("offset " + std::to_string(offset) + ": " + reader.fault());
        }
        kavstream::Fields fields;
        std::string words;
        if (kavstream::describe_record(header.opcode, payload, fields, words) ==
            kavstream::Describe::Malformed) {
            std::fflush(stdout);
            return args.fail("offset " + std::to_string(offset) + ": " + words);
        }
        std::string line = "{\"offset\": " + std::to_string(offset) + ", \"op\": \"" +
                           kavstream::opcode_name(header.opcode) +
                           "\", \"length\": " + std::to_string(header.length);
        for (const kavstream::Field& field : fields)
            line += ", \"" + field.name + "\": " + field.json;
        std::printf("%s}\n", line.c_str());
    }
    if (std::fflush(stdout) != 0)
        return args.fail(std::string("cannot write the output: ") + std::strerror(errno));
    return 0;
}

// A KELPO job or a page-store file, read whole from its mapping.
int l_dump_kelpo(const Arguments& args, const std::string& path, int fd, kavkelpo::Content content) {
    tools::Mapping mapping;
    std::string mapError;
    if (!tools::map_input(fd, mapping, mapError))
        return args.fail("cannot read '" + path + "': " + mapError);
    const std::span<const uint8_t> bytes(mapping.bytes(), mapping.length());
    kavkelpo::Reader reader(bytes, content);
    kavkelpo::Item item;
    kavkelpo::Reader::Result result;
    while ((result = reader.next(item)) == kavkelpo::Reader::Result::Item)
        std::printf("%s\n", kavkelpo::item_json(item).c_str());
    std::fflush(stdout);
    if (result == kavkelpo::Reader::Result::Fault)
        return args.fail("offset " + std::to_string(reader.offset()) + ": " + reader.fault());
    if (std::ferror(stdout))
        return args.fail(std::string("cannot write the output: ") + std::strerror(errno));
    return 0;
}

// Files people take for printer output, told by their first bytes, so that dump names
// what the file is instead of reading its bytes as records.
struct ForeignFile {
    std::string_view magic;
    const char* what;
};
constexpr ForeignFile kForeignFiles[] = {
    {"\x89PNG\r\n\x1a\n", "a PNG image"}, {"\xff\xd8\xff", "a JPEG image"}, {"%PDF-", "a PDF document"},
    {"%!", "a PostScript document"},      {{"II*\0", 4}, "a TIFF image"},   {{"MM\0*", 4}, "a TIFF image"},
};

// What the file open on fd is when its first bytes are those of a foreign file; nullptr
// otherwise.
const char* foreign_file(int fd) {
    char first[8];
    const ssize_t n = ::pread(fd, first, sizeof first, 0);
    if (n <= 0)
        return nullptr;
    const std::string_view head(first, size_t(n));
    for (const ForeignFile& f : kForeignFiles)
        if (head.starts_with(f.magic))
            return f.what;
    return nullptr;
}

} // namespace

int cmd_dump(const Arguments& args) {
    const std::string& path = args.operands.front();
    const std::string& kind = args.value("--kind");
    if (!kind.empty() && kind != "stream" && kind != "kelpo" && kind != "pagestore")
        return args.usage_error("--kind is stream, kelpo or pagestore, not '" + kind + "'");
    std::string error;
    const int fd = tools::open_input(path, tools::kCommandStream, error);
    if (fd < 0)
        return args.fail("cannot read '" + path + "': " + error);
    // An empty file holds no record of any kind: said, not passed over in silence.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
        ::close(fd);
        return args.fail("'" + path + "' is empty: it holds no command stream, KELPO job or page-store file");
    }
    // Told by its first bytes as the formats are, a foreign file is named; --kind reads
    // the bytes as the kind given.
    if (const char* what = kind.empty() ? foreign_file(fd) : nullptr) {
        ::close(fd);
        return args.fail("'" + path + "' is " + what +
                         ", not a command stream, KELPO job or page-store file");
    }
    if (kind == "pagestore")
        return l_dump_kelpo(args, path, fd, kavkelpo::Content::PageStore);
    if (kind == "kelpo" || (kind.empty() && kavkelpo::is_kelpo_file(fd)))
        return l_dump_kelpo(args, path, fd, kavkelpo::Content::Job);
    return l_dump_stream(args, path, fd);
}

} // namespace kavrod
