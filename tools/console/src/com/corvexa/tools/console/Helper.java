package com.corvexa.tools.console;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

/** Runs the doctor helper (cxsniahba-doctor) on one vendor library list. */
final class Helper {
    /** The helper's standard output and exit status. */
    static final class Result {
        final String out;
        final int status;

        Result(String out, int status) {
            this.out = out;
            this.status = status;
        }
    }

    private final String executable;
    private final BuildInfo.ListOf list;

    Helper(String executable, BuildInfo.ListOf list) {
        this.executable = executable;
        this.list = list;
    }

    /** Its standard error goes to the console's; null executable or a failed start is a Failure. */
    Result run(String... args) throws Console.Failure {
        if (executable == null) {
            throw new Console.Failure(Console.HELPER, "the doctor helper is not recorded by this build");
        }
        List<String> cmd = new ArrayList<>();
        cmd.add(executable);
        cmd.add("--list");
        cmd.add(list.path);
        if (list.systemList) {
            cmd.add("--system");
        }
        for (String a : args) {
            cmd.add(a);
        }
        try {
            Process p = new ProcessBuilder(cmd).redirectError(ProcessBuilder.Redirect.INHERIT).start();
            p.getOutputStream().close();
            ByteArrayOutputStream out = new ByteArrayOutputStream();
            try (InputStream in = p.getInputStream()) {
                in.transferTo(out);
            }
            int status = p.waitFor();
            return new Result(out.toString(StandardCharsets.UTF_8), status);
        } catch (IOException e) {
            throw new Console.Failure(Console.HELPER, "cannot run the doctor helper " + executable + ": "
                                      + e.getMessage());
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
            throw new Console.Failure(Console.HELPER, "interrupted while the doctor helper ran");
        }
    }

    /** Lines of the list that the doctor finds a problem in; set by ports(). */
    int problemLines;

    /** Every port and discovered port the vendor libraries of the list report. */
    List<Inventory.Listed> ports() throws Console.Failure {
        Result r = run("ports");
        if (r.status != 0) {
            throw new Console.Failure(Console.HELPER, "the doctor helper could not list the ports (status "
                                      + r.status + ")");
        }
        List<Inventory.Listed> out = new ArrayList<>();
        for (String line : r.out.split("\n")) {
            String[] f = line.split("\t", -1);
            if (f.length == 3 && f[0].equals("list") && f[2].matches("\\d{1,9}")) {
                problemLines = Integer.parseInt(f[2]);
                continue;
            }
            if (f.length != 9 || !(f[0].equals("port") || f[0].equals("remote"))) {
                continue;
            }
            try {
                out.add(new Inventory.Listed(Integer.parseInt(f[1]), Integer.parseInt(f[2]), f[3].trim(),
                                             Integer.parseInt(f[4]), f[5].trim(), f[6].trim(),
                                             Integer.parseInt(f[7]), f[8]));
            } catch (NumberFormatException e) {
                // a line the console cannot read is passed over
            }
        }
        return out;
    }
}
