package com.corvexa.tools.console;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.ByteBuffer;
import java.nio.channels.FileChannel;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.nio.file.StandardOpenOption;

/**
 * The library's trace. The library writes it to the process's descriptor 1;
 * scripts/console points that descriptor at a file of its own, opened for
 * appending, and names it in cxsniahba.trace.file. After each native call
 * the console takes what the call wrote and starts the file anew: normally
 * it copies it to standard error, and for a zoning request it reads the
 * library's reason for a refusal from it. Without the setting the trace
 * goes wherever descriptor 1 goes and nothing can be read back.
 */
final class LibraryTrace {
    private final Path file;
    /** Whether relay() copies the trace out: only when the user asked for a level above 0. */
    private boolean shown;

    private LibraryTrace(Path file) {
        this.file = file;
    }

    static LibraryTrace open() {
        String path = System.getProperty("cxsniahba.trace.file", "");
        return new LibraryTrace(path.isEmpty() ? null : Paths.get(path));
    }

    void show(boolean shown) {
        this.shown = shown;
    }

    /** Copies a text taken from the trace to standard error when the trace is shown. */
    void show(String taken) {
        if (shown) {
            System.err.print(taken);
            System.err.flush();
        }
    }

    /** True when what a call traces can be read back. */
    boolean readable() {
        return file != null;
    }

    /** What the library traced since the last take or relay (empty when it cannot be read); the file starts anew. */
    String take() {
        ByteArrayOutputStream text = new ByteArrayOutputStream();
        drain(text);
        return new String(text.toByteArray(), StandardCharsets.UTF_8);
    }

    /** Copies what the library traced since the last take or relay to standard error, byte for byte, when shown. */
    void relay() {
        if (!shown) {
            // Level 0 still traces option changes, and the console's own raised
            // levels trace more than was asked: none of it is for the user.
            drain(OutputStream.nullOutputStream());
            return;
        }
        drain(System.err);
        System.err.flush();
    }

    private void drain(OutputStream to) {
        if (file == null) {
            return;
        }
        try (FileChannel ch = FileChannel.open(file, StandardOpenOption.READ, StandardOpenOption.WRITE)) {
            ByteBuffer buf = ByteBuffer.allocate(1 << 16);
            long at = 0;
            int n;
            while ((n = ch.read(buf, at)) > 0) {
                to.write(buf.array(), 0, n);
                at += n;
                buf.clear();
            }
            // The library appends, so what it writes next starts at the new end: 0.
            ch.truncate(0);
        } catch (IOException e) {
            // an unreadable trace file loses the trace, never the request
        }
    }
}
