# The keys the library should publish, computed from sysfs and from
# sg3_utils in this guest: the oracle of the publishing tests (sourced).

# A sysfs attribute's text, as an empty text when absent.
sysfs_text() { cat "$1" 2>/dev/null; }
# A WWN attribute (0x...) as the library writes it: 16 upper-case digits, a
# single blank when zero.
sysfs_wwn() {
  local v
  v=$(sed -e 's/^0x//' "$1" | tr a-f A-F)
  v=$(printf '%16s' "$v" | tr ' ' 0)
  [ "$v" = 0000000000000000 ] && v=" "
  echo "$v"
}
# port_id as "%X", a blank when 0.
sysfs_fcid() { local v; v=$(printf '%X' "$(cat "$1")"); [ "$v" = 0 ] && v=" "; echo "$v"; }
# The FC-4 types of a 32-byte bitmap attribute ("0x00 0x00 0x01 ..."), in
# the library's codes: types 32*w + b, b counted from the low bit of the
# big-endian word w.
fc4_codes() {
  local i=0 byte type out="" code
  for byte in $(cat "$1" 2>/dev/null); do
    for bit in 0 1 2 3 4 5 6 7; do
      [ $(( byte >> bit & 1 )) = 1 ] || continue
      type=$(( (i / 4) * 32 + (3 - i % 4) * 8 + bit ))
      case $type in
      4) code=1 ;; 5) code=2 ;; 8) code=3 ;; 9) code=4 ;; 17) code=5 ;; 18) code=6 ;; 19) code=7 ;; 21) code=8 ;;
      23) code=9 ;; 22) code=A ;; 25) code=B ;; 26) code=C ;; 32) code=D ;; 33) code=E ;; 35) code=F ;; 36) code=G ;;
      64) code=H ;; *) code="" ;;
      esac
      [ -n "$code" ] && out="$out $type:$code"
    done
    i=$((i + 1))
  done
  # The library lists them by word and then in its table's order.
  out=$(for t in $out; do echo "$t"; done | sort -t: -k1,1n | cut -d: -f2 | paste -sd, | sed 's/,/, /g')
  echo "${out:- }"
}
# Speeds: kernel texts to the HBA API's three version-1 speeds.
speed_text() {
  local out=" " s
  for s in "1 Gbit" "2 Gbit" "10 Gbit"; do
    grep -q "\(^\|, \)$s\(,\|$\)" "$1" 2>/dev/null && out="$out${s% Gbit}Gbps  "
  done
  [ "$out" = " " ] && out="  "
  echo "$out"
}
classes_text() {
  local v
  v=$(sed -e 's/Class //g' "$1" 2>/dev/null)
  echo "${v:- }"
}
port_type_text() {
  case $(cat "$1" 2>/dev/null) in
  NPort*) echo NPORT ;; NLPort*) echo NLPORT ;; LPort*) echo LPORT ;; Point-To-Point*) echo PTP ;; *) echo " " ;;
  esac
}
state_number() {
  case $(cat "$1" 2>/dev/null) in
  Online) echo 2 ;; Offline) echo 3 ;; Bypassed) echo 4 ;; Diagnostics) echo 5 ;; Linkdown) echo 6 ;; Error) echo 7 ;;
  Loopback) echo 8 ;; *) echo 1 ;;
  esac
}

# port_keys RESULTS SUFFIX SYSFS_DIR local|remote: the port keys of one port.
port_keys() {
  local r=$1 s=$2 d=$3 kind=$4 mfs
  expect "$kind PA_PWWN" "$(value "$r" "PA_PWWN_$s")" "$(sysfs_wwn "$d/port_name")"
  expect "$kind PA_NWWN" "$(value "$r" "PA_NWWN_$s")" "$(sysfs_wwn "$d/node_name")"
  expect "$kind PA_PFCID" "$(value "$r" "PA_PFCID_$s")" "$(sysfs_fcid "$d/port_id")"
  expect "$kind PA_PS" "$(value "$r" "PA_PS_$s")" "$(state_number "$d/port_state")"
  expect "$kind PA_SCOS" "$(value "$r" "PA_SCOS_$s")" "$(classes_text "$d/supported_classes")"
  mfs=$(sed 's/ bytes$//' "$d/maxframe_size")
  expect "$kind PA_MFS" "$(value "$r" "PA_MFS_$s")" "$mfs"
  [ "$kind" = local ] || return 0
  expect "local PA_PT" "$(value "$r" "PA_PT_$s")" "$(port_type_text "$d/port_type")"
  expect "local PA_SN" "$(value "$r" "PA_SN_$s")" "$(sysfs_text "$d/symbolic_name")"
  expect "local PA_SFC4T" "$(value "$r" "PA_SFC4T_$s")" "$(fc4_codes "$d/supported_fc4s")"
  expect "local PA_AFC4T" "$(value "$r" "PA_AFC4T_$s")" "$(fc4_codes "$d/active_fc4s")"
  expect "local PA_SSPD" "$(value "$r" "PA_SSPD_$s")" "$(speed_text "$d/supported_speeds")"
  expect "local PA_PSPD" "$(value "$r" "PA_PSPD_$s")" "$(speed_text "$d/speed")"
  expect "local PA_FN" "$(value "$r" "PA_FN_$s")" "$(sysfs_wwn "$d/fabric_name")"
}

# The bytes of a SCSI reply field: FILE OFFSET COUNT, as text.
field() { dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null | tr -d '\000'; }
hexbytes() { dd if="$1" bs=1 skip="$2" count="$3" 2>/dev/null | od -An -tx1 | tr -d ' \n' | tr a-f A-F; }

# unit_keys RESULTS SUFFIX DEVICE: the unit keys against sg3_utils on DEVICE.
unit_keys() {
  local r=$1 u=$2 dev=$3 f=$WORK/oracle len last blen big
  sg_inq -r "$dev" >"$f.inq" 2>/dev/null || { bad "$dev: sg_inq failed"; return; }
  expect "$dev S_DT" "$(value "$r" "S_DT_$u")" "$(( $(od -An -tu1 -N1 "$f.inq") & 31 ))"
  expect "$dev S_VN (8 bytes)" "$(value "$r" "S_VN_$u")" "$(field "$f.inq" 8 8)"
  expect "$dev S_PID (16 bytes)" "$(value "$r" "S_PID_$u")" "$(field "$f.inq" 16 16)"
  expect "$dev S_FWR (4 bytes)" "$(value "$r" "S_FWR_$u")" "$(field "$f.inq" 32 4)"
  # S_SN: the first descriptor of page 0x83 (hex digits of a binary one);
  # S_UNITSN: page 0x80.
  sg_vpd -p 0x83 -r "$dev" >"$f.83" 2>/dev/null || { bad "$dev: sg_vpd -p 0x83 failed"; return; }
  len=$(od -An -tu1 -j7 -N1 "$f.83" | tr -d ' ')
  if [ $(( $(od -An -tu1 -j4 -N1 "$f.83") & 15 )) = 1 ]; then
    expect "$dev S_SN (VPD 0x83)" "$(value "$r" "S_SN_$u")" "$(hexbytes "$f.83" 8 "$len")"
  else
    expect "$dev S_SN (VPD 0x83)" "$(value "$r" "S_SN_$u")" "$(field "$f.83" 8 "$len")"
  fi
  sg_vpd -p 0x80 -r "$dev" >"$f.80" 2>/dev/null || { bad "$dev: sg_vpd -p 0x80 failed"; return; }
  len=$(od -An -tu1 -j3 -N1 "$f.80" | tr -d ' ')
  expect "$dev S_UNITSN (VPD 0x80)" "$(value "$r" "S_UNITSN_$u")" "$(field "$f.80" 4 "$len")"
  # Capacity: sg_readcap -l (READ CAPACITY(16)) is the truth. The key holds
  # the 32-bit last block address of READ CAPACITY(10): a disk whose last
  # block is past it reads 4294967295 there (SBC's "ask READ CAPACITY(16)").
  sg_readcap -l "$dev" >"$f.cap" 2>&1 || { bad "$dev: sg_readcap failed"; return; }
  last=$(sed -n 's/.*Last LBA=\([0-9]*\).*/\1/p' "$f.cap" | head -n 1)
  blen=$(sed -n 's/.*Logical block length=\([0-9]*\) bytes.*/\1/p' "$f.cap" | head -n 1)
  expect "$dev S_BS" "$(value "$r" "S_BS_$u")" "$blen"
  if [ "$last" -le 4294967295 ]; then
    expect "$dev S_LBA" "$(value "$r" "S_LBA_$u")" "$last"
  else
    expect "$dev S_LBA (READ CAPACITY(10) of a disk past 2^32 blocks)" "$(value "$r" "S_LBA_$u")" 4294967295
    echo "known: $dev has last LBA $last (sg_readcap -l); the published S_LBA cannot carry it"
  fi
}
