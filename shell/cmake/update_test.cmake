# The updater tests' throwaway material, made when the build is configured
# and kept in the build folder only: two minisign key pairs (the test
# programs' key and "another key"), a certificate authority that only the
# test programs trust, and the local server's certificate for 127.0.0.1
# signed by it, beside one that no trusted authority signed.
set(VLT_UPDATE_TEST_DIR "${CMAKE_BINARY_DIR}/update-test")
file(MAKE_DIRECTORY "${VLT_UPDATE_TEST_DIR}")
find_program(VLT_MINISIGN minisign REQUIRED)
find_program(VLT_OPENSSL openssl REQUIRED)

function(vlt_update_run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${VLT_UPDATE_TEST_DIR}" INPUT_FILE /dev/null
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "making the updater's test material failed: ${ARGN}\n${out}")
  endif()
endfunction()

foreach(pair key other)
  if(NOT EXISTS "${VLT_UPDATE_TEST_DIR}/${pair}.pub")
    # -W: no password, so nothing asks for one (CI has no input).
    vlt_update_run(${VLT_MINISIGN} -G -W -f -p ${pair}.pub -s ${pair}.sec)
  endif()
endforeach()

if(NOT EXISTS "${VLT_UPDATE_TEST_DIR}/server.pem")
  file(WRITE "${VLT_UPDATE_TEST_DIR}/server.ext"
       "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n"
       "subjectAltName=IP:127.0.0.1\n")
  set(ec -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  vlt_update_run(${VLT_OPENSSL} req -x509 ${ec} -keyout ca.key -out ca.pem -days 3650
                 -subj "/CN=Veltrisca test authority"
                 -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign")
  vlt_update_run(${VLT_OPENSSL} req ${ec} -keyout server.key -out server.csr -subj "/CN=127.0.0.1")
  vlt_update_run(${VLT_OPENSSL} x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial
                 -out server.pem -days 3650 -extfile server.ext)
  # Right name, but signed by nobody the programs trust.
  vlt_update_run(${VLT_OPENSSL} req -x509 ${ec} -keyout stranger.key -out stranger.pem -days 3650
                 -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1")
endif()

set(VLT_UPDATE_KEY "${VLT_UPDATE_TEST_DIR}/key.pub")
set(VLT_UPDATE_CA "${VLT_UPDATE_TEST_DIR}/ca.pem")
