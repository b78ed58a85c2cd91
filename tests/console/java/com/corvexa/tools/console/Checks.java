package com.corvexa.tools.console;

import java.util.ArrayList;
import java.util.List;

/** The console checks' bookkeeping: each check compares texts; the run ends with a count and its exit status. */
final class Checks {
    static int passed;
    static final List<String> failures = new ArrayList<>();

    private Checks() {}

    static void same(String what, Object want, Object got) {
        if (String.valueOf(want).equals(String.valueOf(got))) {
            passed++;
        } else {
            failures.add(what + ":\n  want " + want + "\n  got  " + got);
        }
    }

    static void fail(String what) {
        failures.add(what);
    }

    /** Prints every failure and the counts, and exits 1 when a check failed. */
    static void report(String name) {
        for (String f : failures) {
            System.out.println("FAILED: " + f);
        }
        System.out.println(name + ": " + passed + " passed, " + failures.size() + " failed");
        System.exit(failures.isEmpty() ? 0 : 1);
    }
}
