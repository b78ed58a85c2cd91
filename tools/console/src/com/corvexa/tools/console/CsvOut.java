package com.corvexa.tools.console;

import java.util.ArrayList;
import java.util.List;
import java.util.Map;

/** --csv: the unit table, one unit a line, under a header line (RFC 4180 quoting). */
final class CsvOut {
    private CsvOut() {}

    static final String HEADER = "adapter,port,port_wwn,remote_port,target_wwn,unit,lun,device_type,vendor,product,"
                                 + "revision,serial_number,os_device,scsi_address,address_form,bytes";

    static String units(Inventory inv) {
        StringBuilder sb = new StringBuilder(HEADER).append("\r\n");
        for (Inventory.Adapter a : inv.adapters) {
            for (Inventory.Port p : a.ports.values()) {
                for (Inventory.RemotePort r : p.remotes.values()) {
                    for (Inventory.Lun l : r.luns.values()) {
                        Map<String, String> k = l.keys;
                        long[] c = TextOut.capacity(k);
                        Long lun = TextOut.lunNumber(l);
                        List<String> row = new ArrayList<>();
                        row.add(a.name);
                        row.add(String.valueOf(p.index));
                        row.add(TextOut.wwn(TextOut.get(p.keys, "PA_PWWN")));
                        row.add(String.valueOf(r.index));
                        row.add(TextOut.wwn(TextOut.get(r.keys, "PA_PWWN")));
                        row.add(String.valueOf(l.index));
                        row.add(lun == null ? "" : lun.toString());
                        row.add(TextOut.pick(TextOut.DEVICE_TYPES, TextOut.get(k, "S_DT")));
                        row.add(TextOut.get(k, "S_VN"));
                        row.add(TextOut.get(k, "S_PID"));
                        row.add(TextOut.get(k, "S_FWR"));
                        row.add(TextOut.get(k, "S_SN"));
                        row.add(TextOut.get(k, "S_OSNAME"));
                        row.add(TextOut.get(k, "S_LUN"));
                        row.add(TextOut.get(k, "S_LUN").isEmpty() ? "" : TextOut.addressForm(k));
                        row.add(c == null ? "" : Long.toString(c[0] * c[1]));
                        sb.append(line(row)).append("\r\n");
                    }
                }
            }
        }
        return sb.toString();
    }

    private static String line(List<String> fields) {
        StringBuilder b = new StringBuilder();
        for (int i = 0; i < fields.size(); i++) {
            String f = fields.get(i) == null ? "" : fields.get(i);
            b.append(i == 0 ? "" : ",");
            if (f.matches("[^,\"\r\n]*")) {
                b.append(f);
            } else {
                b.append('"').append(f.replace("\"", "\"\"")).append('"');
            }
        }
        return b.toString();
    }
}
