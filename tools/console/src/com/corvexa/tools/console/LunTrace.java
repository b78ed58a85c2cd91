package com.corvexa.tools.console;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.LinkedHashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * What the library's walk trace (level 2 and 3 lines, read back by the
 * console) tells of the LUNs of each discovered port, which the published
 * pairs do not: the REPORT LUNS entry behind each unit, and the entries it
 * passed over, as invalid or because their INQUIRY failed.
 */
final class LunTrace {
    /** One REPORT LUNS entry: its first bytes as the trace shows them. */
    static final class Entry {
        /** 16 hex digits when both words are known, else the first 8. */
        final String fcLun;
        /** The SCSI LUN number of the entry's first level (peripheral or flat addressing), or null. */
        final Long lun;
        final String reason;

        Entry(String fcLun, Long lun, String reason) {
            this.fcLun = fcLun;
            this.lun = lun;
            this.reason = reason;
        }
    }

    /** Per "i:p:d": the entries that became units, in unit index order. */
    final Map<String, List<Entry>> found = new LinkedHashMap<>();
    /** Per "i:p:d": the entries passed over. */
    final Map<String, List<Entry>> passedOver = new LinkedHashMap<>();

    private static final Pattern PLACE = Pattern.compile("for HBA (\\d+), Port (\\d+), Disc Port (\\d+)");
    private static final Pattern REPORT = Pattern.compile("HBA_SendReportLUNs\\(\\) for HBA (\\d+), Port (\\d+), Disc Port (\\d+)");
    // The INQUIRY of one entry names only the entry's first word.
    private static final Pattern INQUIRY =
        Pattern.compile("HBA_SendScsiInquiry\\(\\) for HBA (\\d+), Port (\\d+), Disc Port (\\d+), LUN 0x([0-9a-f]{8}) \\.\\.\\.");
    private static final Pattern BAD = Pattern.compile(":Error: DEVICE (?:FW or HBA SW|FW) ISSUE: Bad FC LUN 0x([0-9a-f]{1,8})$");
    // A found LUN: "0x%08x:" (first word) on the mapped path, "%08x %08x;" (both) on the direct one.
    private static final Pattern ENTRY =
        Pattern.compile("^\\tLun Entry #\\d+ = (?:0x([0-9a-f]{8}):|([0-9a-f]{8}) ([0-9a-f]{8});)");

    static LunTrace read(String trace) {
        LunTrace t = new LunTrace();
        String place = null;
        Map<String, Set<String>> tried = new LinkedHashMap<>();
        Map<String, Set<String>> became = new LinkedHashMap<>();
        for (String line : trace.split("\n")) {
            Matcher m = REPORT.matcher(line);
            if (m.find()) {
                place = m.group(1) + ":" + m.group(2) + ":" + m.group(3);
                continue;
            }
            m = PLACE.matcher(line);
            if (m.find() && place != null && !place.equals(m.group(1) + ":" + m.group(2) + ":" + m.group(3))) {
                place = null;  // another discovered port: its own REPORT LUNS comes first
            }
            if (place == null) {
                continue;
            }
            m = INQUIRY.matcher(line);
            if (m.find()) {
                tried.computeIfAbsent(place, k -> new LinkedHashSet<>()).add(m.group(4));
                continue;
            }
            m = BAD.matcher(line);
            if (m.find()) {
                String word = String.format("%8s", m.group(1)).replace(' ', '0');
                t.passedOver.computeIfAbsent(place, k -> new ArrayList<>())
                    .add(entry(word, null, "the library takes the entry as invalid"));
                continue;
            }
            m = ENTRY.matcher(line);
            if (m.find()) {
                String first = m.group(1) != null ? m.group(1) : m.group(2);
                t.found.computeIfAbsent(place, k -> new ArrayList<>()).add(entry(first, m.group(3), null));
                became.computeIfAbsent(place, k -> new LinkedHashSet<>()).add(first);
            }
        }
        for (Map.Entry<String, Set<String>> e : tried.entrySet()) {
            Set<String> ok = became.getOrDefault(e.getKey(), new LinkedHashSet<>());
            for (String word : e.getValue()) {
                if (!ok.contains(word)) {
                    t.passedOver.computeIfAbsent(e.getKey(), k -> new ArrayList<>())
                        .add(entry(word, null, "its INQUIRY failed"));
                }
            }
        }
        return t;
    }

    /**
     * An entry from the words the library traced. Each word is the entry's
     * four bytes read as one host-order number, so the host's byte order
     * gives the bytes back.
     */
    private static Entry entry(String first, String second, String reason) {
        byte[] b = ByteBuffer.allocate(8).order(ByteOrder.nativeOrder())
            .putInt(0, (int) Long.parseLong(first, 16)).putInt(4, second == null ? 0 : (int) Long.parseLong(second, 16))
            .array();
        StringBuilder hex = new StringBuilder();
        for (int i = 0; i < (second == null ? 4 : 8); i++) {
            hex.append(String.format("%02X", b[i] & 0xFF));
        }
        int method = (b[0] >> 6) & 3;
        Long lun = method == 0 ? Long.valueOf(b[1] & 0xFF)
                   : method == 1 ? Long.valueOf(((b[0] & 0x3F) << 8) | (b[1] & 0xFF)) : null;
        return new Entry(hex.toString(), lun, reason);
    }
}
