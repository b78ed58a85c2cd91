package com.corvexa.tools.console;

/**
 * What the console reads from the doctor helper's statistics lines and from
 * a walk's trace about its fabric report; run by ctest (exit 1 on a failed check).
 */
public final class HelperLinesTest {
    private static String statistics(String line) {
        Inventory.Statistics s = Helper.statisticsLine(line.split("\t", -1));
        if (s == null) {
            return "null";
        }
        StringBuilder sb = new StringBuilder(s.adapter + ":" + s.port + " status " + s.status);
        if (s.counters != null) {
            for (Long c : s.counters) {
                sb.append(' ').append(c);
            }
        }
        return sb.toString();
    }

    public static void main(String[] args) {
        String[][] lines = {
            {"counters", "statistics\t1\t2\t210000E08B1A2B01\t0\t1\t4\t0\t-1\t7\t3\t2\t-1",
             "1:2 status 0 1 4 0 null 7 3 2 null"},
            {"failed status, no counters", "statistics\t0\t0\t210000E08B1A2B01\t2\t\t\t\t\t\t\t\t", "0:0 status 2"},
            {"no entry", "statistics\t0\t0\t210000E08B1A2B01\t-1\t\t\t\t\t\t\t\t", "0:0 status -1"},
            {"negative other than -1 is no count", "statistics\t0\t0\tW\t0\t-5\t0\t0\t0\t0\t0\t0\t0",
             "0:0 status 0 null 0 0 0 0 0 0 0"},
            {"largest count", "statistics\t0\t0\tW\t0\t9223372036854775807\t0\t0\t0\t0\t0\t0\t0",
             "0:0 status 0 9223372036854775807 0 0 0 0 0 0 0"},
            {"past a long", "statistics\t0\t0\tW\t0\t9999999999999999999\t0\t0\t0\t0\t0\t0\t0", "null"},
            {"a field short", "statistics\t0\t0\tW\t0\t1\t0\t0\t0\t0\t0\t0", "null"},
            {"a field more", "statistics\t0\t0\tW\t0\t1\t0\t0\t0\t0\t0\t0\t0\t0", "null"},
            {"empty counter on status 0", "statistics\t0\t0\tW\t0\t\t0\t0\t0\t0\t0\t0\t0", "null"},
            {"not a number", "statistics\t0\tx\tW\t0\t1\t0\t0\t0\t0\t0\t0\t0", "null"},
            {"adapter past nine digits", "statistics\t1234567890\t0\tW\t0\t1\t0\t0\t0\t0\t0\t0\t0", "null"},
        };
        for (String[] c : lines) {
            Checks.same(c[0], c[2], statistics(c[1]));
        }

        String asked = "\n***>> Request FabricName from Fabric Configuration Server: \n";
        String failed = "[FAILED]\n\tCould Not Get Valid Fabric Name.\n";
        String[][] traces = {
            {"no fabric (CT fails)", asked + "HbaStatus: 1\n" + failed,
             "the fabric queries failed: the vendor library failed the CT request (HBA status 1): no fabric, or no"
             + " login to its servers"},
            {"rejected", asked + failed, "the fabric queries failed: the configuration server rejected the queries or"
             + " named no fabric"},
            {"malformed answer", asked + "getFabricName():Error: malformed CT response: x\n" + failed,
             "the fabric queries failed: the library said: malformed CT response: x"},
            // An HBA status of an earlier step of the walk is not the fabric's.
            {"status before the request", "HbaStatus: 3\n" + asked + failed,
             "the fabric queries failed: the configuration server rejected the queries or named no fabric"},
            {"fabric found", asked + "\tFabric Name: 100000051E0C0000\n", "null"},
            {"failure line without the request", failed, "null"},
            {"empty", "", "null"},
        };
        for (String[] c : traces) {
            Checks.same(c[0], c[2], FabricTrace.failure(c[1]));
        }
        Checks.report("helper lines");
    }
}
