// kavrod despool --printer NAME [--chunk N] [--output FILE] STREAM: submits a stored
// command stream (a kept spool file) as a job of the printer, so that the spooler
// despools it through the printer's spooler-side library in chunks of N bytes, and
// prints one line with the job's outcome to standard error. With --output the
// printer's bytes go to FILE instead of the port. The stream goes into the job in
// pieces, so that a stream of any size costs one piece of memory.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kavrod.h"
#include "winapi/windows.h"

namespace kavrod {

namespace {

namespace fs = std::filesystem;

// The chunk size: a decimal number of bytes, 0 for the whole stream in one call.
bool l_chunkSize(const std::string& text, DWORD& chunk) {
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long long value = std::stoull(text);
    if (value > 0xFFFFFFFFull)
        return false;
    chunk = DWORD(value);
    return true;
}

// The stream file, open for reading, and its size when it was opened.
struct StreamFile {
    std::FILE* file = nullptr;
    uint64_t size = 0;
    ~StreamFile() {
        if (file != nullptr)
            std::fclose(file);
    }
};

bool l_openStream(const std::string& path, StreamFile& stream, std::string& error) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        error = "no stream file " + path;
        return false;
    }
    stream.size = fs::file_size(path, ec);
    if (ec || (stream.file = std::fopen(path.c_str(), "rb")) == nullptr) {
        error = "cannot read the stream file " + path;
        return false;
    }
    return true;
}

// Copies the stream into the job in pieces, never holding more than one piece; false
// with a message when the file cannot be read, is not as long as it was when opened, or
// the spooler takes not all of a piece (the spooler's error is then the last error).
bool l_writeJob(HANDLE printer, StreamFile& stream, const std::string& path, std::string& error) {
    constexpr size_t kPiece = 1 << 20;
    std::vector<char> piece(size_t(std::min<uint64_t>(kPiece, stream.size)));
    for (uint64_t at = 0; at < stream.size;) {
        const size_t n = size_t(std::min<uint64_t>(piece.size(), stream.size - at));
        if (std::fread(piece.data(), 1, n, stream.file) != n) {
            SetLastError(ERROR_SUCCESS);
            error = std::ferror(stream.file)
                        ? "cannot read the stream file " + path
                        : "the stream file " + path + " became shorter while it was read";
            return false;
        }
        DWORD written = 0;
        if (!WritePrinter(printer, piece.data(), DWORD(n), &written) || written != n) {
            error = "the spooler took not all of the stream";
            return false;
        }
        at += n;
    }
    if (std::fgetc(stream.file) != EOF) {
        SetLastError(ERROR_SUCCESS);
        error = "the stream file " + path + " became longer while it was read";
        return false;
    }
    return true;
}

// Whether the printer's data name a spooler-side library to despool through.
bool l_hasSpoolerLibrary(HANDLE printer) {
    std::u16string value = KAVPLAT_SPOOLER_LIBRARY_VALUE;
    DWORD type = 0, needed = 0;
    const DWORD e = GetPrinterDataW(printer, value.data(), &type, nullptr, 0, &needed);
    return (e == ERROR_SUCCESS || e == ERROR_MORE_DATA) && needed > 0;
}

} // namespace

bool despool_stream(const Arguments& args, const std::string& streamPath, const std::string& outputFile,
                    DWORD chunk, DespoolRun& run, std::string& error) {
    std::u16string name;
    if (!utf16_argument(args.value("--printer"), name, error)) {
        error = "the printer name " + error;
        return false;
    }
    StreamFile stream;
    if (!l_openStream(streamPath, stream, error) || !use_machine(args, error))
        return false;

    HANDLE printer = nullptr;
    std::u16string printerName = name;
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
    if (!OpenPrinterW(printerName.data(), &printer, &defaults)) {
        error = printer_open_words(args, name, GetLastError());
        return false;
    }
    if (!l_hasSpoolerLibrary(printer)) {
        ClosePrinter(printer);
        error = "printer " + in_quotes(name) + " names no spooler-side library in its printer data";
        return false;
    }
    OutputTarget output;
    if (!output_target(outputFile, u"kavrod-despool-", output, error)) {
        ClosePrinter(printer);
        return false;
    }
    std::u16string windowsOutput = output.windowsPath;
    std::u16string document = fs::path(streamPath).filename().u16string(), datatype = KAVPLAT_STREAM_DATATYPE;
    DOC_INFO_1W info{document.data(), windowsOutput.empty() ? nullptr : windowsOutput.data(),
                     datatype.data()};
    // The despool may start with the job (a printer that starts printing at once).
    KavPlat_SetDespoolChunkSize(chunk);
    const DWORD jobId = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&info));
    if (jobId == 0) {
        const DWORD code = GetLastError();
        ClosePrinter(printer);
        error = "printer " + in_quotes(name) + " takes no job: " + error_words(code);
        return false;
    }
    run.jobId = jobId;
    if (!l_writeJob(printer, stream, streamPath, error)) {
        const DWORD code = GetLastError();
        AbortPrinter(printer);
        ClosePrinter(printer);
        error = "job " + std::to_string(jobId) + " failed: " + error +
                (code != ERROR_SUCCESS ? ": " + error_words(code) : std::string());
        return false;
    }
    const BOOL printed = EndDocPrinter(printer);
    const DWORD code = printed ? ERROR_SUCCESS : GetLastError();
    KAVPLAT_JOB job{};
    const bool known = KavPlat_GetJob(printer, jobId, &job) != FALSE;
    // The port holds the jobs before this one too: the RAW job of the despool's output
    // has this job's bytes alone.
    KAVPLAT_JOB printerBytes{};
    const bool despooled = known && job.OutputJobId != 0 &&
                           KavPlat_GetJob(printer, job.OutputJobId, &printerBytes) &&
                           printerBytes.ParentJobId == jobId;
    ClosePrinter(printer);

    if (!printed) {
        drop_output(output);
        error = "job " + std::to_string(jobId) + " failed: " + error_words(code);
        return false;
    }
    // The size is taken before the move: standard output and devices have none afterwards.
    std::error_code ec;
    const std::string hostOutput = !outputFile.empty() ? output.hostPath : known ? job.OutputFile : "";
    const auto size = despooled ? printerBytes.Bytes : fs::file_size(hostOutput, ec);
    run.bytes = ec ? 0ull : static_cast<unsigned long long>(size);
    if (!outputFile.empty()) {
        // The job counts as printed only once its bytes are in FILE.
        if (!move_output(output, error)) {
            drop_output(output);
            error = "job " + std::to_string(jobId) + " failed: " + error;
            return false;
        }
    }
    run.where = !outputFile.empty() ? outputFile : "the port of " + in_quotes(name);
    return true;
}

int cmd_despool(const Arguments& args) {
    std::u16string name;
    std::string error;
    if (!utf16_argument(args.value("--printer"), name, error))
        return args.fail("the printer name " + error);
    DWORD chunk = KAVPLAT_DEFAULT_DESPOOL_CHUNK;
    if (args.has("--chunk") && !l_chunkSize(args.value("--chunk"), chunk))
        return args.usage_error("--chunk takes a number of bytes from 0 (the whole stream) to 4294967295");
    DespoolRun run;
    if (!despool_stream(args, args.operands.front(), args.value("--output"), chunk, run, error))
        return args.fail(error);
    std::fprintf(stderr, "kavrod despool: job %u printed: %llu bytes to %s\n", unsigned(run.jobId), run.bytes,
                 run.where.c_str());
    return 0;
}

} // namespace kavrod
