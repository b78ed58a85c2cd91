# The rig's disks: LUN, kind, backstore name, size in bytes, vendor,
# product, revision, unit serial. Disk 1 is larger than 2 TiB (its last
# block address does not fit READ CAPACITY(10)); LUN 3 is the one the suite
# adds later.
RIG_DISKS="
0 fileio disk0 67108864 CXSRIG FILEDISK-A 0101 CXSRIGSN00000001
1 fileio disk1 3298534883328 CXSRIG BIGDISK-B 0102 CXSRIGSN00000002
2 ramdisk ram2 16777216 CXSRIG RAMDISK-C 0103 CXSRIGSN00000003
"
RIG_EXTRA_DISK="3 fileio disk3 33554432 CXSRIG ADDDISK-D 0104 CXSRIGSN00000004"
# The two FCoE ends: MAC addresses, and the WWPNs libfcoe derives from them
# (20:00 followed by the MAC; the WWNN is 10:00 followed by the MAC).
RIG_MAC_INI=02:00:00:00:0a:01
RIG_MAC_TGT=02:00:00:00:0b:01
RIG_WWPN_INI=20:00:$RIG_MAC_INI
RIG_WWPN_TGT=20:00:$RIG_MAC_TGT
# The same as the library publishes them: 16 upper-case hex digits.
RIG_PWWN_INI=2000020000000A01
RIG_PWWN_TGT=2000020000000B01
