# The server as pupils, teachers and an attacker meet it, over each store.
if(WEEG_TESTS)
  find_program(WEEG_NODE node)
  if(WEEG_NODE)
    foreach(store sqlite postgres)
      add_test(NAME weegklas_${store} COMMAND ${WEEG_NODE} ${WEEG_ROOT}/server/tests/weegklas_test.mjs)
      set_tests_properties(weegklas_${store} PROPERTIES TIMEOUT 300
        ENVIRONMENT "WEEGKLAS=$<TARGET_FILE:weegklas>;WEEGKLAS_STORE=${store};WEEG=$<TARGET_FILE:weeg>")
      # Every route of the table, asked by those it is not for.
      add_test(NAME weegklas_routes_${store} COMMAND ${WEEG_NODE} ${WEEG_ROOT}/server/tests/routes_test.mjs)
      set_tests_properties(weegklas_routes_${store} PROPERTIES TIMEOUT 300
        ENVIRONMENT "WEEGKLAS=$<TARGET_FILE:weegklas>;WEEGKLAS_STORE=${store}")
    endforeach()
    # Assignments set, done over sessions, late; the class paused; projection.
    foreach(store sqlite postgres)
      add_test(NAME weegklas_assignments_${store} COMMAND ${WEEG_NODE} ${WEEG_ROOT}/server/tests/assignments_test.mjs)
      set_tests_properties(weegklas_assignments_${store} PROPERTIES TIMEOUT 180
        ENVIRONMENT "WEEGKLAS=$<TARGET_FILE:weegklas>;WEEGKLAS_STORE=${store};WEEG=$<TARGET_FILE:weeg>")
    endforeach()
    # What each pupil masters: the server's grid is weeg --report's.
    add_test(NAME weegklas_skills COMMAND ${WEEG_NODE} ${WEEG_ROOT}/server/tests/skills_test.mjs)
    set_tests_properties(weegklas_skills PROPERTIES TIMEOUT 120
      ENVIRONMENT "WEEGKLAS=$<TARGET_FILE:weegklas>;WEEGKLAS_STORE=sqlite;WEEG=$<TARGET_FILE:weeg>")
    # Exhaustion, clocks, restores, limits: what one pupil or a bad day must not do.
    foreach(store sqlite postgres)
      add_test(NAME weegklas_harden_${store} COMMAND ${WEEG_NODE} ${WEEG_ROOT}/server/tests/harden_test.mjs)
      set_tests_properties(weegklas_harden_${store} PROPERTIES TIMEOUT 240
        ENVIRONMENT "WEEGKLAS=$<TARGET_FILE:weegklas>;WEEGKLAS_STORE=${store};WEEG=$<TARGET_FILE:weeg>")
    endforeach()
  else()
    # Said in the run, not only at configure time (under CI=true it fails).
    message(WARNING "node is missing: the server's tests are not run")
    add_test(NAME weegklas_node COMMAND sh -c "echo 'skipped: node is not installed: no server tests'; exit 77")
    set_tests_properties(weegklas_node PROPERTIES TIMEOUT 10 SKIP_RETURN_CODE 77)
  endif()
endif()

# The teacher's dashboard over time, in Chromium.
if(WEEG_TESTS AND WEEG_NODE)
  foreach(store sqlite postgres)
    add_test(NAME weegklas_dashboard_browser_${store} COMMAND ${WEEG_NODE} ${WEEG_ROOT}/server/tests/dashboard_test.mjs)
    set_tests_properties(weegklas_dashboard_browser_${store} PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77
      ENVIRONMENT "WEEGKLAS=$<TARGET_FILE:weegklas>;WEEGKLAS_STORE=${store};WEEG=$<TARGET_FILE:weeg>")
  endforeach()
  # The class live, meekijken and sessions watched again (screenshots in live-shots/).
  add_test(NAME weegklas_live_browser COMMAND ${WEEG_NODE} --test-concurrency=1 ${WEEG_ROOT}/server/tests/live_test.mjs)
  set_tests_properties(weegklas_live_browser PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77
    ENVIRONMENT "WEEGKLAS=$<TARGET_FILE:weegklas>;WEEGKLAS_STORE=sqlite;WEEG=$<TARGET_FILE:weeg>;DASHBOARD_SHOTS=${CMAKE_BINARY_DIR}/live-shots")
endif()

# Behind a real nginx with the README's own block, on a port of its own.
if(WEEG_TESTS AND WEEG_NODE)
  add_test(NAME package_nginx COMMAND ${WEEG_NODE} ${WEEG_ROOT}/server/tests/nginx_test.mjs)
  set_tests_properties(package_nginx PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77
    ENVIRONMENT "WEEGKLAS=$<TARGET_FILE:weegklas>;WEEGKLAS_STORE=sqlite")
endif()

# WCAG 2.1 A and AA by axe-core: every teacher page and the pupil's page.
if(WEEG_TESTS AND WEEG_NODE)
  add_test(NAME weegklas_a11y_browser COMMAND ${WEEG_NODE} ${WEEG_ROOT}/server/tests/a11y_test.mjs)
  set_tests_properties(weegklas_a11y_browser PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77
    ENVIRONMENT "WEEGKLAS=$<TARGET_FILE:weegklas>;WEEGKLAS_STORE=sqlite;WEEG=$<TARGET_FILE:weeg>")
endif()

# Sign-in through the school: a real OpenID Provider (npm ci in
# server/tests/oidc) and a forging one, with Chromium, over each store.
if(WEEG_TESTS AND WEEG_NODE)
  foreach(store sqlite postgres)
    add_test(NAME weegklas_school_sign_in_${store} COMMAND ${WEEG_NODE} ${WEEG_ROOT}/server/tests/oidc/sign_in_test.mjs)
    set_tests_properties(weegklas_school_sign_in_${store} PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77
      ENVIRONMENT "WEEGKLAS=$<TARGET_FILE:weegklas>;WEEGKLAS_STORE=${store};WEEG=$<TARGET_FILE:weeg>")
  endforeach()
endif()
