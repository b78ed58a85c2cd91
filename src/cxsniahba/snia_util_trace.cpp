// Trace output and HBA status reporting.
#include "snia_util_trace.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "snia_util_format.h"

namespace {
// A finished line is flushed: the host's standard output is often a file,
// which C stdio would otherwise hold in its buffer until the process ends.
// Whether the message ends a line is known only once it is formatted (its
// line end may come from a "%s" argument), so it is formatted first: into
// the stack for the lines the library writes, onto the heap for a longer one.
void emit(const char *format, va_list args) {
    va_list again;
    va_copy(again, args);
    char line[512];
    const int n = vsnprintf(line, sizeof line, format, args);
    if (n > 0) {
        const size_t length = static_cast<size_t>(n);
        const char *text = line;
        // Tracing never throws: without room for a long line it is printed
        // directly, and flushed when its format ends it.
        std::unique_ptr<char[]> longer;
        if (length >= sizeof line) {
            longer.reset(new (std::nothrow) char[length + 1]);
            if (!longer) {
                vprintf(format, again);
                if (format[strlen(format) - 1] == '\n') fflush(stdout);
                va_end(again);
                return;
            }
            vsnprintf(longer.get(), length + 1, format, again);
            text = longer.get();
        }
        fwrite(text, 1, length, stdout);
        if (text[length - 1] == '\n') fflush(stdout);
    }
    va_end(again);
}

void vtrace(unsigned char level, const char *format, va_list args) {
    if (process.dflag.load(std::memory_order_relaxed) < static_cast<int>(level)) return;
    emit(format, args);
}
}  // namespace

void traceUngated(const char *format, ...) {
    va_list args;
    va_start(args, format);
    emit(format, args);
    va_end(args);
}

void dpoutAt(unsigned char level, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vtrace(level, format, args);
    va_end(args);
}

// Errors and warnings go to standard output too; the two differ in name only.
void dperr(unsigned char level, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vtrace(level, format, args);
    va_end(args);
}

const char *StatusToStr(unsigned int status) {
    static const char *const labels[] = {"SUCCESS",       "ERROR",       "NOT SUPPORTED", "INVALID HANDLE",
                                         "BAD ARG",       "ILLEGAL WWN", "ILLEGAL INDEX", "BUFFER TOO SMALL"};
    static char text[80];
    const char *label = status < sizeof labels / sizeof labels[0] ? labels[status] : "UNRECOGNIZED HBA STATUS";
    if (process.dflag.load(std::memory_order_relaxed) >= 7)
        snprintf(text, sizeof text, "%s (%d)", label, static_cast<int>(status));
    else
        snprintf(text, sizeof text, "%s", label);
    return text;
}

void traceStatusAt(unsigned char level, unsigned int status) { dpout(level, "[%s]\n", StatusToStr(status)); }

void printReason(const char *name, HBA_UINT32 status, const HBA_WWN *wwn) {
    static const char *const reasons[] = {nullptr,
                                          "\t%s: HBA Error.\n",
                                          "\t%s: Function not supported.\n",
                                          "\t%s: Invalid handle.\n",
                                          "\t%s: Bad argument.\n",
                                          "\t%s: WWN not recognized.\n",
                                          "\t%s: Index not recognized.\n",
                                          "\t%s: Larger buffer required.\n"};
    if (name == nullptr) {
        dperr(2, "NULL Pointer Exception in printReason() of cxsniahba!  Returning.\n");
        return;
    }
    if (wwn != nullptr) {
        char text[WWN_TEXT_SIZE];
        dperr(2, "\tProcessing HBA Error Status for     WWN: %s\n", formatWWN(text, wwn->wwn));
    }
    if (status >= 1 && status <= 7) {
        // The table holds only constant formats; the name goes as an argument.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        dperr(2, reasons[status], name);
#pragma GCC diagnostic pop
    }
}
