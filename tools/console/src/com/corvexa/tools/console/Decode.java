package com.corvexa.tools.console;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Published attribute values in words: FC-4 types, classes of service,
 * speeds. From trace level 7 on the library appends the raw number to some
 * texts; the console walks at that level so that it knows every speed bit,
 * and takes the number off again, so that nothing it shows depends on the
 * trace level.
 */
final class Decode {
    private Decode() {}

    /** Texts that carry " (X)" at level 7: port type and classes of service. */
    private static final Pattern BLANK_RAW = Pattern.compile("^(.*) \\(([0-9A-F]{1,8})\\)$", Pattern.DOTALL);
    /** Speed texts carry "(X)" with no blank before it. */
    private static final Pattern RAW = Pattern.compile("^(.*)\\(([0-9A-F]{1,8})\\)$", Pattern.DOTALL);

    /**
     * Takes the raw number off a value published at level 7 or more: puts
     * the text as lower levels publish it back into keys and the number
     * into raw (under the same tag).
     */
    static void takeRaw(Map<String, String> keys, Map<String, Long> raw) {
        for (String tag : new String[] {"PA_PT", "PA_SCOS", "PA_SSPD", "PA_PSPD"}) {
            String v = keys.get(tag);
            if (v == null) {
                continue;
            }
            Matcher m = (tag.endsWith("SPD") ? RAW : BLANK_RAW).matcher(v);
            if (m.matches()) {
                keys.put(tag, m.group(1));
                raw.put(tag, Long.parseLong(m.group(2), 16));
            }
        }
    }

    // FC-4 type codes as the library publishes them, with the TYPE and its name.
    private static final String[][] FC4 = {
        {"1", "0x04", "LLC"}, {"2", "0x05", "IP"}, {"3", "0x08", "SCSI-FCP"}, {"4", "0x09", "SCSI-GPP"},
        {"5", "0x11", "IPI-3 master"}, {"6", "0x12", "IPI-3 slave"}, {"7", "0x13", "IPI-3 peer"},
        {"8", "0x15", "CP IPI-3 master"}, {"9", "0x17", "CP IPI-3 peer"}, {"A", "0x16", "CP IPI-3 slave"},
        {"B", "0x19", "SBCCS channel"}, {"C", "0x1A", "SBCCS control unit"}, {"D", "0x20", "FC-CT"},
        {"E", "0x21", "FC-FG"}, {"F", "0x23", "FC-AL"}, {"G", "0x24", "FC-SNMP"}, {"H", "0x40", "HIPPI-FP"}};

    /** "3, D" to "SCSI-FCP (0x08), FC-CT (0x20)"; an unknown code stays as published. */
    static String fc4Types(String published) {
        List<String> out = new ArrayList<>();
        for (String code : items(published)) {
            String name = "code " + code;
            for (String[] row : FC4) {
                if (row[0].equals(code)) {
                    name = row[2] + " (" + row[1] + ")";
                }
            }
            out.add(name);
        }
        return out.isEmpty() ? "none" : String.join(", ", out);
    }

    /** "2, 3" to "class 2, class 3" ("F" is class F). */
    static String classes(String published) {
        List<String> out = new ArrayList<>();
        for (String c : items(published)) {
            out.add("class " + c);
        }
        return out.isEmpty() ? "none" : String.join(", ", out);
    }

    // The speed bits of the HBA API (1, 2 and 10 Gbit/s in version 1, the
    // later ones in its successor), in the order of their speed.
    private static final Object[][] SPEEDS = {
        {0x1L, "1Gbps"}, {0x2L, "2Gbps"}, {0x8L, "4Gbps"}, {0x10L, "8Gbps"}, {0x4L, "10Gbps"},
        {0x20L, "16Gbps"}, {0x8000L, "not negotiated"}};

    /** The speeds a port reports: from the raw bits when known, else from the published text. */
    static List<String> speeds(String published, Long bits) {
        if (bits == null) {
            return TextOut.speeds(published);
        }
        List<String> out = new ArrayList<>();
        long rest = bits;
        for (Object[] row : SPEEDS) {
            long bit = (Long) row[0];
            if ((bits & bit) != 0) {
                out.add((String) row[1]);
                rest &= ~bit;
            }
        }
        if (rest != 0) {
            out.add(String.format("bits 0x%X", rest));
        }
        return out;
    }

    /** A published ", "-joined list as its items. */
    static List<String> items(String published) {
        List<String> out = new ArrayList<>();
        for (String s : (published == null ? "" : published).split(",")) {
            if (!s.trim().isEmpty()) {
                out.add(s.trim());
            }
        }
        return out;
    }
}
