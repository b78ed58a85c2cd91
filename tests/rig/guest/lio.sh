# LIO helpers, sourced by the setup step and by the suite: backstores with a
# set identity, and the LUNs of the tcm_fc target that export them to the
# initiator. Everything goes through configfs (mkdir, echo, ln).
LIO=/sys/kernel/config/target

# lio_disk KIND NAME BYTES VENDOR PRODUCT REVISION SERIAL
#   KIND fileio: a sparse file in the guest's tmpfs (nothing is written to
#   it, so a disk far larger than the guest's memory costs nothing);
#   KIND ramdisk: pages of guest memory.
lio_disk() {
  local kind=$1 name=$2 bytes=$3 d
  case $kind in
  fileio)
    d=$LIO/core/fileio_0/$name
    mkdir -p "$d" || return 1
    truncate -s "$bytes" "/tmp/$name.img" || return 1
    echo "fd_dev_name=/tmp/$name.img,fd_dev_size=$bytes" >"$d/control" || return 1 ;;
  ramdisk)
    d=$LIO/core/rd_mcp_0/$name
    mkdir -p "$d" || return 1
    echo "rd_pages=$((bytes / 4096))" >"$d/control" || return 1 ;;
  *) return 1 ;;
  esac
  echo 1 >"$d/enable" || return 1
  echo "$7" >"$d/wwn/vpd_unit_serial" || return 1
  echo "$4" >"$d/wwn/vendor_id" || return 1
  echo "$5" >"$d/wwn/product_id" || return 1
  echo "$6" >"$d/wwn/revision" || return 1
}

# lio_target TARGET_WWPN INITIATOR_WWPN: the tcm_fc target port and the
# initiator's ACL. LIO_TPG names the target portal group afterwards.
lio_target() {
  LIO_TPG=$LIO/fc/$1/tpgt_1
  LIO_ACL=$LIO_TPG/acls/$2
  mkdir -p "$LIO_TPG" "$LIO_ACL"
}

# lio_map LUN BACKSTORE (e.g. fileio_0/disk0): exported to the initiator.
lio_map() {
  mkdir -p "$LIO_TPG/lun/lun_$1" "$LIO_ACL/lun_$1" || return 1
  ln -s "$LIO/core/$2" "$LIO_TPG/lun/lun_$1/port" || return 1
  ln -s "$LIO_TPG/lun/lun_$1" "$LIO_ACL/lun_$1/map" || return 1
}

# lio_unmap LUN: the LUN is withdrawn from the initiator and the target.
lio_unmap() {
  rm -f "$LIO_ACL/lun_$1/map" && rmdir "$LIO_ACL/lun_$1" &&
    rm -f "$LIO_TPG/lun/lun_$1/port" && rmdir "$LIO_TPG/lun/lun_$1"
}
