# `make package`: a Debian package of the installed files (packaging/CMakeLists.txt),
# its dependency line computed by dpkg-shlibdeps from the executable's libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orvane)
set(CPACK_PACKAGE_VENDOR "The Orvane developers")
set(CPACK_PACKAGE_CONTACT "The Orvane developers <developers@orvane.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "photo culling for shoots of JPEG, TIFF and RAW photos")
set(CPACK_PACKAGE_DESCRIPTION
"Orvane keeps a project for a folder of photos and shows every photo as a
thumbnail. Photos are marked selected, ignored or pending and filed into
coloured albums. In the background Orvane audits the sharpness of every
photo and of its faces, finds closed eyes, open mouths and smiles, groups
burst shots and near-duplicates and marks the best shot of each group.
The chosen photos are copied into one folder per album; the photos
themselves are never changed.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ORVANE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
