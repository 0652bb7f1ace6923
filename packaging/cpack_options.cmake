# Per-generator settings, read by CPack at packaging time: the .deb puts the
# installed tree under /usr; the per-user archive keeps it at its top folder.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_INSTALLED_DIRECTORIES "${CPACK_VEXLO_STAGE};usr")
else()
  set(CPACK_INSTALLED_DIRECTORIES "${CPACK_VEXLO_STAGE};.")
endif()
