# kav_module_resources(TARGET SOURCE...): compiles resource sources with vrzc into a
# container that TARGET carries as its own resources (LoadStringW on its own handle).
function(kav_module_resources target)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_module_resources.cpp)
    set(sources)
    foreach(src ${ARGN})
        list(APPEND sources ${CMAKE_SOURCE_DIR}/${src})
    endforeach()
    add_custom_command(OUTPUT ${out}
        COMMAND vrzc --c-source -o ${out} ${sources}
        DEPENDS vrzc ${sources}
        COMMENT "Compiling module resources of ${target}")
    target_sources(${target} PRIVATE ${out})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
    endif()
endfunction()
