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

    /** Each local port's link error counters; filled by ports(true). */
    final List<Inventory.Statistics> statistics = new ArrayList<>();

    /**
     * Every port and discovered port the vendor libraries of the list report;
     * with statistics also each local port's link error counters.
     */
    List<Inventory.Listed> ports(boolean withStatistics) throws Console.Failure {
        Result r = withStatistics ? run("ports", "--statistics") : run("ports");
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
            if (f[0].equals("statistics")) {
                Inventory.Statistics st = statisticsLine(f);
                if (st != null) {
                    statistics.add(st);
                }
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

    private static final int STATISTICS_FIELDS = 5 + Inventory.Statistics.LABELS.length;
    private static final String NUMBER = "-?\\d{1,19}";

    /**
     * "statistics", adapter, port, port WWN, status, then the counters (empty
     * unless the status is 0); null for a line the console cannot read.
     */
    static Inventory.Statistics statisticsLine(String[] f) {
        if (f.length != STATISTICS_FIELDS || !f[1].matches("\\d{1,9}") || !f[2].matches("\\d{1,9}")
            || !f[4].matches(NUMBER)) {
            return null;
        }
        try {
            long status = Long.parseLong(f[4]);
            Long[] counters = null;
            if (status == 0) {
                counters = new Long[Inventory.Statistics.LABELS.length];
                for (int i = 0; i < counters.length; i++) {
                    String c = f[5 + i];
                    if (!c.matches(NUMBER)) {
                        return null;
                    }
                    long v = Long.parseLong(c);
                    // The HBA API's "not kept" is -1; no other negative count means anything.
                    counters[i] = v < 0 ? null : v;
                }
            }
            return new Inventory.Statistics(Integer.parseInt(f[1]), Integer.parseInt(f[2]), status, counters);
        } catch (NumberFormatException e) {
            return null;
        }
    }
}
