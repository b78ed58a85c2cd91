package com.corvexa.tools.console;

import java.util.ArrayList;
import java.util.List;

/** The reason a refused zoning request gives, read from the library's trace; run by ctest (exit 1 on a failed check). */
public final class ZoningReasonTest {
    public static void main(String[] args) {
        List<String> failures = new ArrayList<>();
        String reject = "\tReason Code   : 0x09   : UNABLE TO PERFORM\n\tExplanation   : 0x1A   : Invalid Zone Set Definition\n";
        String[][] cases = {
            {"zone server reject", "\n** HBA_OpenAdapter() ...[SUCCESS]\n" + reject,
             "the zone server rejected it: reason 0x09 UNABLE TO PERFORM, explanation 0x1A Invalid Zone Set Definition"},
            {"library error line",
             "setActiveZoneSetNative():Error: zone \"z1\", member 2: \"nothex\" is not a WWN of 16 hexadecimal digits;"
             + " zone set zs1 not sent\n",
             "the library said: zone \"z1\", member 2: \"nothex\" is not a WWN of 16 hexadecimal digits; zone set zs1 not sent"},
            {"zone limit", "\n***>> ZoneSet too large <<<*** \n", "the library said: the zone set has more than 20 zones"},
            {"HBA failure", "HbaStatus: 3\n", "the vendor library failed the CT request (HBA status 3)"},
            {"two adapters, same reject twice, then a library line", reject + "noise\n" + reject
             + "setActiveZoneSet:Error: malformed CT response: x\n",
             "the zone server rejected it: reason 0x09 UNABLE TO PERFORM, explanation 0x1A Invalid Zone Set Definition;"
             + " the library said: malformed CT response: x"},
            // A lone explanation (a read's "no zone set active") is no reject.
            {"explanation alone", "\treturn good\n\tExplanation   : 0x11   : No Zone Set Active\n", "null"},
            {"nothing", "\n** HBA_FreeLibrary() ...[SUCCESS]\n", "null"},
            {"empty", "", "null"},
        };
        for (String[] c : cases) {
            String got = String.valueOf(Zoning.reason(c[1]));
            if (!got.equals(c[2])) {
                failures.add(c[0] + ":\n  want " + c[2] + "\n  got  " + got);
            }
        }
        for (String f : failures) {
            System.out.println("FAILED: " + f);
        }
        System.out.println("zoning reasons: " + (cases.length - failures.size()) + " passed, " + failures.size() + " failed");
        System.exit(failures.isEmpty() ? 0 : 1);
    }
}
