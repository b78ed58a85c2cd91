package com.corvexa.tools.console;

import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.lang.reflect.Field;
import java.nio.charset.StandardCharsets;

/**
 * The console's standard output. The library traces to the process's file
 * descriptor 1, so scripts/console points that at standard error and hands
 * the real standard output over as another descriptor (cxsniahba.output.fd):
 * only what was asked for ever reaches it. The descriptor itself is written,
 * not a reopened path, so that a caller's file offset moves with the output.
 */
final class Output {
    static final class WriteError extends Exception {
        private static final long serialVersionUID = 1L;

        WriteError(String message) {
            super(message);
        }
    }

    private final OutputStream out;

    private Output(OutputStream out) {
        this.out = out;
    }

    static Output open() {
        String fd = System.getProperty("cxsniahba.output.fd", "");
        if (fd.matches("\\d{1,4}")) {
            try {
                FileDescriptor d = new FileDescriptor();
                Field f = FileDescriptor.class.getDeclaredField("fd");
                f.setAccessible(true);
                f.setInt(d, Integer.parseInt(fd));
                return new Output(new FileOutputStream(d));
            } catch (ReflectiveOperationException | RuntimeException e) {
                // no access to descriptors: reopen it by path (a pipe or terminal behaves the same)
            }
            try {
                return new Output(new FileOutputStream("/dev/fd/" + fd, true));
            } catch (IOException e) {
                // not reopenable either: the JVM's own standard output is all that is left
            }
        }
        return new Output(System.out);
    }

    void write(String text) throws WriteError {
        try {
            out.write(text.getBytes(StandardCharsets.UTF_8));
            out.flush();
        } catch (IOException e) {
            throw new WriteError("cannot write the output: " + e.getMessage());
        }
        if (out == System.out && System.out.checkError()) {
            throw new WriteError("cannot write the output");
        }
    }
}
