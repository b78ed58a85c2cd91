package com.corvexa.tools.console;

import java.util.LinkedHashSet;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Why one walk's fabric report came back empty, read from the walk's trace:
 * the library asks the Configuration Server for the fabric name, and when
 * no name comes back it traces "Could Not Get Valid Fabric Name" and puts
 * nothing into the report. The lines in between say why when they can (an
 * HBA status of the CT request, the library's own error lines); a reject
 * of the Configuration Server itself leaves no line.
 */
final class FabricTrace {
    private FabricTrace() {}

    private static final String ASKED = "Request FabricName from Fabric Configuration Server";
    private static final String FAILED = "Could Not Get Valid Fabric Name.";
    private static final Pattern HBA_STATUS = Pattern.compile("HbaStatus: (-?\\d+)");

    /** The reason, or null when the walk did not fail to get a fabric name. */
    static String failure(String trace) {
        String[] lines = trace.split("\n");
        int asked = -1;
        for (int i = 0; i < lines.length; i++) {
            if (lines[i].contains(ASKED)) {
                asked = i;
            } else if (asked >= 0 && lines[i].trim().equals(FAILED)) {
                return "the fabric queries failed: " + why(lines, asked + 1, i);
            }
        }
        return null;
    }

    private static String why(String[] lines, int from, int to) {
        Set<String> reasons = new LinkedHashSet<>();
        for (int i = from; i < to; i++) {
            Matcher hba = HBA_STATUS.matcher(lines[i]);
            int error = lines[i].indexOf(":Error: ");
            if (hba.matches()) {
                reasons.add("the vendor library failed the CT request (HBA status " + hba.group(1)
                            + "): no fabric, or no login to its servers");
            } else if (error >= 0) {
                reasons.add("the library said: " + lines[i].substring(error + ":Error: ".length()).trim());
            }
        }
        return reasons.isEmpty() ? "the configuration server rejected the queries or named no fabric" : String.join("; ", reasons);
    }
}
