qxv_add_fuzzer(fuzz_header_reader SOURCES FuzzHeaderReader.cpp LIBS qxv_qxvfile)
qxv_add_fuzzer(fuzz_payload_walk SOURCES FuzzPayloadWalk.cpp LIBS qxv_qxvfile)
qxv_add_fuzzer(fuzz_image_decode SOURCES FuzzImageDecode.cpp LIBS qxv_framework_imaging)
qxv_add_fuzzer(fuzz_view_load SOURCES FuzzViewLoad.cpp LIBS qxv_app Qt6::Widgets)
qxv_add_fuzzer(fuzz_open_request SOURCES FuzzOpenRequest.cpp LIBS qxv_framework_shell)
# `qxv check`'s own sources: the command is a program, not a library.
qxv_add_fuzzer(fuzz_check
    SOURCES FuzzCheck.cpp ${PROJECT_SOURCE_DIR}/src/tools/QxvCheck.cpp
            ${PROJECT_SOURCE_DIR}/src/tools/QxvToolSupport.cpp
            ${PROJECT_SOURCE_DIR}/src/tools/ProbeTokens.cpp
    LIBS qxv_qxvfile qxv_framework_imaging Qt6::Gui)
target_include_directories(fuzz_check PRIVATE ${PROJECT_SOURCE_DIR}/src/tools)
