package com.corvexa.tools.console;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/** What the walks published, sorted into adapters, ports, remote ports, LUNs and fabrics. */
final class Inventory {
    static final class Lun {
        final int index;
        final Map<String, String> keys = new LinkedHashMap<>();
        /** The REPORT LUNS entry behind the unit, from the walk's trace; null when not known. */
        LunTrace.Entry entry;

        Lun(int index) {
            this.index = index;
        }
    }

    static final class RemotePort {
        final int index;
        final Map<String, String> keys = new LinkedHashMap<>();
        final TreeMap<Integer, Lun> luns = new TreeMap<>();
        /** Raw numbers the library appended at trace level 7 (Decode.takeRaw). */
        final Map<String, Long> raw = new TreeMap<>();
        /** REPORT LUNS entries the library passed over, from the walk's trace. */
        final List<LunTrace.Entry> passedOverLuns = new ArrayList<>();
        String lunCount;
        /** False for a port the library passes over (offline); then only the fields below are known. */
        boolean walked = true;
        String wwn;
        String nodeWwn;
        int state;
        String fcId;

        RemotePort(int index) {
            this.index = index;
        }
    }

    static final class Port {
        final int index;
        final Map<String, String> keys = new LinkedHashMap<>();
        final TreeMap<Integer, RemotePort> remotes = new TreeMap<>();
        final Map<String, Long> raw = new TreeMap<>();
        String fabricName;
        /** Why the walk's fabric report came back empty (the fabric queries failed), or null. */
        String fabricFailure;
        /** The link error counters the doctor helper read, or null when not asked for or not listed. */
        Statistics statistics;

        Port(int index) {
            this.index = index;
        }
    }

    static final class Adapter {
        int index;
        int manufacturerNumber;
        int state;
        String nodeWwn;
        String portWwn;
        String name;
        String manufacturer;
        String driverVersion;
        String record;
        final Map<String, String> keys = new LinkedHashMap<>();
        final TreeMap<Integer, Port> ports = new TreeMap<>();

        /** The 134-character record text of getAdaptersNative. */
        static Adapter fromRecord(String record) {
            Adapter a = new Adapter();
            a.record = record;
            String r = record.length() >= 134 ? record : String.format("%-134s", record);
            a.index = Character.digit(r.charAt(1), 16);
            a.manufacturerNumber = Character.digit(r.charAt(2), 16);
            a.state = Character.digit(r.charAt(3), 10);
            a.nodeWwn = r.substring(4, 20).trim();
            a.portWwn = r.substring(20, 36).trim();
            a.name = r.substring(36, 56).trim();
            a.manufacturer = r.substring(56, 80).trim();
            a.driverVersion = r.substring(80, 134).trim();
            return a;
        }

        boolean hasPortWwn() {
            return portWwn.matches("[0-9A-F]{16}");
        }
    }

    static final class Fabric {
        final String name;
        boolean zoningCapable;
        /** Zone sets: name, then zones: name, then member texts. */
        final List<List<Object>> zoneSets = new ArrayList<>();

        Fabric(String name) {
            this.name = name;
        }

        static Fabric fromReport(Map<?, ?> report) {
            Object name = report.get("GS3_FABRICNAME");
            if (name == null) {
                return null;
            }
            Fabric f = new Fabric(String.valueOf(name));
            f.zoningCapable = report.containsKey("GS3_ZONINGCAPABLE");
            Object zoning = report.get("GS3_ACTIVEZONING");
            if (zoning instanceof List) {
                for (Object zs : (List<?>) zoning) {
                    if (zs instanceof List) {
                        f.zoneSets.add(new ArrayList<Object>((List<?>) zs));
                    }
                }
            }
            return f;
        }
    }

    // A tag, then _A<n>, optionally P<n>, DP<n>, L<n>.
    private static final Pattern KEY =
        Pattern.compile("^(.+?)_A(\\d+)(?:P(\\d+)(?:DP(\\d+)(?:L(\\d+))?)?)?$");

    /** A discovered port as the doctor helper lists it. */
    static final class Listed {
        final int adapter;
        final int port;
        final String localWwn;
        final int discovered;
        final String wwn;
        final String nodeWwn;
        final int state;
        final String fcId;

        Listed(int adapter, int port, String localWwn, int discovered, String wwn, String nodeWwn, int state,
               String fcId) {
            this.adapter = adapter;
            this.port = port;
            this.localWwn = localWwn;
            this.discovered = discovered;
            this.wwn = wwn;
            this.nodeWwn = nodeWwn;
            this.state = state;
            this.fcId = fcId;
        }
    }

    /** A local port's link error counters from GetPortStatistics, as the doctor helper lists them. */
    static final class Statistics {
        /** Labels in the helper's order; the JSON names are their camel-case forms. */
        static final String[] LABELS = {"link failures", "loss of sync", "loss of signal",
                                        "primitive sequence errors", "invalid transmission words",
                                        "invalid CRCs", "error frames", "dumped frames"};
        static final String[] NAMES = {"linkFailures", "lossOfSync", "lossOfSignal", "primitiveSequenceErrors",
                                       "invalidTransmissionWords", "invalidCrcs", "errorFrames", "dumpedFrames"};
        final int adapter;
        final int port;
        /** The HBA status of GetPortStatistics; -1 when the library has no such entry. */
        final long status;
        /** On status 0, one per label; a counter the vendor does not keep (-1) is null. */
        final Long[] counters;

        Statistics(int adapter, int port, long status, Long[] counters) {
            this.adapter = adapter;
            this.port = port;
            this.status = status;
            this.counters = counters;
        }
    }

    static final int OFFLINE = 3;

    final List<Adapter> adapters;
    /** Adapters getAdaptersNative recorded (before any filter). */
    int recorded;
    String numberOfAdapters;
    final Map<String, Fabric> fabrics = new TreeMap<>();

    Inventory(List<Adapter> adapters) {
        this.adapters = adapters;
    }

    private Adapter adapter(int index) {
        for (Adapter a : adapters) {
            if (a.index == index) {
                return a;
            }
        }
        Adapter a = Adapter.fromRecord("");
        a.index = index;
        adapters.add(a);
        return a;
    }

    /** Remote ports that the walk passed over, under the walked local port of that WWN. */
    void addPassedOver(List<Listed> listed) {
        for (Listed l : listed) {
            if (l.discovered < 0 || l.state != OFFLINE) {
                continue;
            }
            for (Adapter a : adapters) {
                for (Port p : a.ports.values()) {
                    if (!l.localWwn.equals(TextOut.get(p.keys, "PA_PWWN")) || p.remotes.containsKey(l.discovered)) {
                        continue;
                    }
                    RemotePort r = new RemotePort(l.discovered);
                    r.walked = false;
                    r.wwn = l.wwn;
                    r.nodeWwn = l.nodeWwn;
                    r.state = l.state;
                    r.fcId = l.fcId;
                    p.remotes.put(l.discovered, r);
                }
            }
        }
    }

    /** One walk's pairs; rawValues when it ran at trace level 7 or more (Decode). */
    /** The local port walked, or null when the walk published none. */
    Port addWalk(String[][] adapterPairs, String[][] portPairs, String[][] lunPairs, Map<?, ?> report,
                 boolean rawValues, LunTrace lunTrace) {
        int walkedAdapter = -1;
        List<String[]> all = new ArrayList<>();
        for (String[] p : adapterPairs) {
            all.add(p);
        }
        for (String[] p : portPairs) {
            all.add(p);
        }
        for (String[] p : lunPairs) {
            all.add(p);
        }
        Port walked = null;
        for (String[] pair : all) {
            String key = pair[0];
            String value = pair[1];
            if ("NOA".equals(key)) {
                numberOfAdapters = value;
                continue;
            }
            Matcher m = KEY.matcher(key == null ? "" : key);
            if (!m.matches()) {
                continue;
            }
            String tag = m.group(1);
            Adapter a = adapter(Integer.parseInt(m.group(2)));
            if (m.group(3) == null) {
                if (!tag.equals("A_LAST")) {
                    a.keys.put(tag, value);
                }
                continue;
            }
            Port port = a.ports.computeIfAbsent(Integer.parseInt(m.group(3)), Port::new);
            if (m.group(4) == null) {
                port.keys.put(tag, value);
                walked = port;
                walkedAdapter = a.index;
                continue;
            }
            RemotePort remote = port.remotes.computeIfAbsent(Integer.parseInt(m.group(4)), RemotePort::new);
            if (m.group(5) == null) {
                if (tag.equals("NOL")) {
                    remote.lunCount = value;
                } else {
                    remote.keys.put(tag, value);
                }
                continue;
            }
            remote.luns.computeIfAbsent(Integer.parseInt(m.group(5)), Lun::new).keys.put(tag, value);
        }
        if (walked != null && lunTrace != null) {
            for (Map.Entry<Integer, RemotePort> e : walked.remotes.entrySet()) {
                String place = walkedAdapter + ":" + walked.index + ":" + e.getKey();
                List<LunTrace.Entry> entries = lunTrace.found.getOrDefault(place, new ArrayList<>());
                for (Lun l : e.getValue().luns.values()) {
                    l.entry = l.index < entries.size() ? entries.get(l.index) : null;
                }
                e.getValue().passedOverLuns.addAll(lunTrace.passedOver.getOrDefault(place, new ArrayList<>()));
            }
        }
        if (rawValues && walked != null) {
            Decode.takeRaw(walked.keys, walked.raw);
            for (RemotePort r : walked.remotes.values()) {
                Decode.takeRaw(r.keys, r.raw);
            }
        }
        Fabric fabric = Fabric.fromReport(report);
        if (fabric != null) {
            fabrics.put(fabric.name, fabric);
            if (walked != null) {
                walked.fabricName = fabric.name;
            }
        }
        return walked;
    }

    /** Puts each listed port's counters on the local port of that adapter and index. */
    void addStatistics(List<Statistics> listed) {
        for (Statistics s : listed) {
            for (Adapter a : adapters) {
                Port p = a.index == s.adapter ? a.ports.get(s.port) : null;
                if (p != null) {
                    p.statistics = s;
                }
            }
        }
    }
}
