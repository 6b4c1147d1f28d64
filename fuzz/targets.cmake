qxv_add_fuzzer(fuzz_header_reader SOURCES FuzzHeaderReader.cpp LIBS qxv_qxvfile)
qxv_add_fuzzer(fuzz_payload_walk SOURCES FuzzPayloadWalk.cpp LIBS qxv_qxvfile)
qxv_add_fuzzer(fuzz_image_decode SOURCES FuzzImageDecode.cpp LIBS qxv_framework_imaging)
qxv_add_fuzzer(fuzz_view_load SOURCES FuzzViewLoad.cpp LIBS qxv_app Qt6::Widgets)
