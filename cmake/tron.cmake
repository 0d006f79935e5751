# Tron transactions are protobuf messages: compile our own minimal definitions into the core.
# protoc resolves the file against the source root, so the generated files land under
# generated/src/; the core includes them as "Chains/Tron/tron.pb.h".
protobuf_generate(
  TARGET tarnwell_core
  LANGUAGE cpp
  PROTOS ${CMAKE_CURRENT_SOURCE_DIR}/src/Chains/Tron/tron.proto
  IMPORT_DIRS ${CMAKE_CURRENT_SOURCE_DIR}
  PROTOC_OUT_DIR ${CMAKE_BINARY_DIR}/generated)
target_include_directories(tarnwell_core PUBLIC ${CMAKE_BINARY_DIR}/generated ${CMAKE_BINARY_DIR}/generated/src)
