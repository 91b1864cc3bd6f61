<a href="javascript:void({{.x}})">a</a>
<a href="javascript:alert('{{.x}}')">b</a>
<a href="{{if .secure}}https{{else}}http{{end}}://example.com/{{.x}}">c</a>
<button onclick="void({{.x}})">d</button>
