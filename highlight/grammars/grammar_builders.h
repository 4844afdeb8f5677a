/*
 * Declares the entry points that hand out a finished grammar for one language. The caller gets a
 * pointer to a grammar shared with every other caller of the same builder, so it is const and must
 * be neither changed nor deleted. The forward declaration is enough to store that pointer or pass
 * it on; code that reads the grammar's members needs the full definition of the struct.
 */
#pragma once

// One builder per language. Each builds its grammar on the first call, compiling
// every pattern then, and returns the same grammar on every later call; the
// grammar is never freed. tokenizer_init() must have run before the first call.

struct tokenizer_grammar;

// All builders have the same signature, so one function-pointer type can hold any of them, and a
// table can pair names with builders without calling one and paying for its patterns. An added
// parameter or another return type would break that.
const tokenizer_grammar* build_apex_grammar();
const tokenizer_grammar* build_azure_cli_grammar();
const tokenizer_grammar* build_batch_grammar();
const tokenizer_grammar* build_clojure_grammar();
const tokenizer_grammar* build_coffeescript_grammar();
const tokenizer_grammar* build_cpp_grammar();
const tokenizer_grammar* build_csharp_grammar();
const tokenizer_grammar* build_csp_grammar();
const tokenizer_grammar* build_css_grammar();
const tokenizer_grammar* build_dockerfile_grammar();
const tokenizer_grammar* build_fsharp_grammar();
const tokenizer_grammar* build_go_grammar();
const tokenizer_grammar* build_handlebars_grammar();
const tokenizer_grammar* build_html_grammar();
const tokenizer_grammar* build_ini_grammar();
const tokenizer_grammar* build_java_grammar();
const tokenizer_grammar* build_javascript_grammar();
const tokenizer_grammar* build_less_grammar();
const tokenizer_grammar* build_lua_grammar();
const tokenizer_grammar* build_markdown_grammar();
const tokenizer_grammar* build_microsoft_dax_grammar();
const tokenizer_grammar* build_mysql_grammar();
const tokenizer_grammar* build_objective_c_grammar();
const tokenizer_grammar* build_perl_grammar();
const tokenizer_grammar* build_pgsql_grammar();
const tokenizer_grammar* build_php_grammar();
const tokenizer_grammar* build_power_query_grammar();
const tokenizer_grammar* build_powershell_grammar();
const tokenizer_grammar* build_pug_grammar();
const tokenizer_grammar* build_python_grammar();
const tokenizer_grammar* build_r_grammar();
const tokenizer_grammar* build_razor_grammar();
const tokenizer_grammar* build_redis_grammar();
const tokenizer_grammar* build_redshift_grammar();
const tokenizer_grammar* build_ruby_grammar();
const tokenizer_grammar* build_rust_grammar();
const tokenizer_grammar* build_scratch_grammar();
const tokenizer_grammar* build_scheme_grammar();
const tokenizer_grammar* build_scss_grammar();
const tokenizer_grammar* build_shell_grammar();
const tokenizer_grammar* build_solidity_grammar();
const tokenizer_grammar* build_sql_grammar();
const tokenizer_grammar* build_swift_grammar();
const tokenizer_grammar* build_typescript_grammar();
const tokenizer_grammar* build_visual_basic_grammar();
const tokenizer_grammar* build_xml_grammar();
// A declaration alone adds no language: without a matching definition, code that uses the builder
// compiles but fails to link.
const tokenizer_grammar* build_yaml_grammar();
