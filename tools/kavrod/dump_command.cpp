// kavrod dump FILE: a command stream as JSON lines, one object per record:
// {"offset": 0, "op": "F6FF", "length": 0, ...its fields}. A stream that breaks off or
// holds a record that does not fit its layout prints the records before the fault and
// then one error line with the fault's offset, and fails.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../read_file.h"
#include "kavrod.h"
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

} // namespace

int cmd_dump(const Arguments& args) {
    const std::string& path = args.operands.front();
    std::string error;
    const int fd = tools::open_input(path, tools::kCommandStream, error);
    if (fd < 0)
        return args.fail("cannot read '" + path + "': " + error);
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

} // namespace kavrod
