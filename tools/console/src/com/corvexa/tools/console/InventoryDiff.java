package com.corvexa.tools.console;

import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/**
 * What changed between two inventories in their JSON form: one line per
 * object that appeared (+), disappeared (-) or changed a field (~). Objects
 * are known by what names them on a SAN (adapter name, port WWNs, the unit's
 * SCSI address, fabric and zone names), not by their place in the lists, and
 * the published attribute pairs and latencies are left out: they repeat the
 * fields or change on every walk.
 */
final class InventoryDiff {
    private InventoryDiff() {}

    static List<String> lines(Object before, Object after) {
        Map<String, Map<String, String>> a = flatten(before);
        Map<String, Map<String, String>> b = flatten(after);
        List<String> out = new ArrayList<>();
        for (Map.Entry<String, Map<String, String>> e : a.entrySet()) {
            Map<String, String> now = b.get(e.getKey());
            if (now == null) {
                out.add("- " + e.getKey());
                continue;
            }
            for (Map.Entry<String, String> f : e.getValue().entrySet()) {
                String v = now.get(f.getKey());
                if (!f.getValue().equals(v == null ? "null" : v)) {
                    out.add("~ " + e.getKey() + ": " + f.getKey() + " " + f.getValue() + " -> " + (v == null ? "null" : v));
                }
            }
            for (Map.Entry<String, String> f : now.entrySet()) {
                if (!e.getValue().containsKey(f.getKey())) {
                    out.add("~ " + e.getKey() + ": " + f.getKey() + " null -> " + f.getValue());
                }
            }
        }
        for (String key : b.keySet()) {
            if (!a.containsKey(key)) {
                out.add("+ " + key);
            }
        }
        return out;
    }

    /** Every object of an inventory under its name, with its scalar fields as texts. */
    private static Map<String, Map<String, String>> flatten(Object doc) {
        Map<String, Map<String, String>> out = new LinkedHashMap<>();
        for (Object a : list(doc, "adapters")) {
            String adapter = "adapter " + field(a, "name");
            out.put(adapter, scalars(a));
            for (Object p : list(a, "ports")) {
                String port = "port " + field(p, "portWwn");
                out.put(port, scalars(p));
                for (Object r : list(p, "remotePorts")) {
                    String remote = "remote port " + field(r, "portWwn") + " on " + port;
                    out.put(remote, scalars(r));
                    for (Object u : list(r, "units")) {
                        Object address = u instanceof Map ? ((Map<?, ?>) u).get("scsiAddress") : null;
                        String at = address instanceof Map ? field(address, "text") : "index " + field(u, "index");
                        out.put("unit " + at + " of " + remote, scalars(u));
                    }
                }
            }
        }
        for (Object f : list(doc, "fabrics")) {
            String fabric = "fabric " + field(f, "name");
            out.put(fabric, scalars(f));
            for (Object zs : list(f, "activeZoneSets")) {
                String set = "active zone set " + field(zs, "name") + " of " + fabric;
                out.put(set, new LinkedHashMap<>());
                for (Object z : list(zs, "zones")) {
                    Map<String, String> members = new LinkedHashMap<>();
                    members.put("members", String.join(" ", strings(list(z, "members"))));
                    out.put("zone " + field(z, "name") + " of " + set, members);
                }
            }
        }
        return out;
    }

    private static List<?> list(Object object, String key) {
        Object v = object instanceof Map ? ((Map<?, ?>) object).get(key) : null;
        return v instanceof List ? (List<?>) v : new ArrayList<>();
    }

    private static String field(Object object, String key) {
        Object v = object instanceof Map ? ((Map<?, ?>) object).get(key) : null;
        return String.valueOf(v);
    }

    private static List<String> strings(List<?> values) {
        List<String> out = new ArrayList<>();
        for (Object v : values) {
            out.add(String.valueOf(v));
        }
        return out;
    }

    /** The fields that are texts, numbers, booleans, null, or lists of those; not the record or the pairs. */
    private static Map<String, String> scalars(Object object) {
        Map<String, String> out = new LinkedHashMap<>();
        if (!(object instanceof Map)) {
            return out;
        }
        for (Map.Entry<?, ?> e : ((Map<?, ?>) object).entrySet()) {
            String key = String.valueOf(e.getKey());
            Object v = e.getValue();
            if (key.equals("record") || key.equals("attributes") || v instanceof Map) {
                continue;
            }
            if (v instanceof List) {
                List<?> l = (List<?>) v;
                if (l.isEmpty() || !(l.get(0) instanceof Map)) {
                    out.put(key, "[" + String.join(", ", strings(l)) + "]");
                }
                continue;
            }
            out.put(key, String.valueOf(v));
        }
        return out;
    }
}
